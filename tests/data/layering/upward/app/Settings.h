#pragma once
// Reaches up to the window: the one include the check must refuse.
#include "browser/Window.h"
