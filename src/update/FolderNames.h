#pragma once
// The names in a folder the unpacking works in (the hidden folder it unpacks
// into, the folder it moves into), read whole or not at all: a folder read
// in part is never taken for a folder holding less.
#include "platform/system/SystemError.h"

#include <string>
#include <vector>

namespace update {

// Fills `names` (sorted, so work over them goes in one order every run)
// from the folder open at `folderFd`, read from its start through a
// descriptor of its own, so the folder's own position never matters.
// Returns why the reading stopped, or no error.
platform::SystemError folderNames(int folderFd, std::vector<std::string>& names);

}  // namespace update
