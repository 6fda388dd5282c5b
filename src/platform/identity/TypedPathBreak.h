#pragma once
// Where a path the user typed stops leading to a folder: the part of it up
// to the first component that cannot be opened as one, and why. A message
// then names what is missing (the folder "sub" of "sub/dump.txt"), never
// the whole path as if its last name were the fault.
#include "platform/system/SystemError.h"

#include <string>

namespace platform {

class HeldFolder;

struct TypedPathBreak {
    // The path as typed up to the component that failed; the whole path
    // when every component opens.
    std::string upTo;
    // Why that component failed; no error when the whole path opens as a folder.
    SystemError error;

    // Walks `path` (absolute, or relative to `from`) a component at a time,
    // as HeldFolder::openTyped would take it.
    static TypedPathBreak find(const HeldFolder& from, const std::string& path);
};

}  // namespace platform
