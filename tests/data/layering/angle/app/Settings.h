#pragma once
// Reaches up to the window through the include path: the check must refuse it
// as it refuses the quoted form. The system headers beside it are no folder of
// the tree and pass.
#include <browser/Window.h>
#include <sys/stat.h>
#include <vector>
