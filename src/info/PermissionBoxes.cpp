/*
 * Converts between the panel's twelve boxes and a mode, box i standing for kBits[i]; mode bits
 * outside kBits are dropped on the way to boxes.
 */
#include "info/PermissionBoxes.h"

namespace info {

std::uint32_t PermissionBoxes::modeFromBoxes(const Boxes& boxes) {
    std::uint32_t mode = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]) mode |= kBits[i];
    return mode;
}

PermissionBoxes::Boxes PermissionBoxes::boxesFromMode(std::uint32_t mode) {
    Boxes b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = (mode & kBits[i]) != 0;
    return b;
}

}  // namespace info
