#pragma once
// The path the kernel gives an open descriptor now: every link on the way
// already followed, so a place kept as this path and opened again a
// component at a time without following links reaches the same folder,
// unless something was swapped since (which that walk then refuses).
#include <optional>
#include <string>

namespace platform {

// The absolute path of what `fd` is open on, when the kernel names it and
// that name still leads to it; nothing for an item deleted or moved out of
// reach, or where /proc is not mounted.
std::optional<std::string> pathOfDescriptor(int fd);

}  // namespace platform
