#pragma once
// The twelve permission boxes of the panel and the mode bit each stands for.
// Box order is the panel's (sticky, set-user-ID, set-group-ID, then execute,
// write and read for the owner, the group and the others), not bit order.
#include <array>
#include <cstddef>
#include <cstdint>

namespace info {

class PermissionBoxes {
public:
    using Boxes = std::array<bool, 12>;
    static constexpr std::array<std::uint32_t, 12> kBits = {
        01000, 04000, 02000,  // Sticky, Uid, Gid
        0100,  0200,  0400,   // owner: execute, write, read
        010,   020,   040,    // group
        01,    02,    04,     // others
    };
    static std::uint32_t modeFromBoxes(const Boxes& boxes);
    static Boxes boxesFromMode(std::uint32_t mode);
    // Box of the class c (0 owner, 1 group, 2 others).
    static constexpr int executeBox(int c) { return 3 * c + 3; }
    static constexpr int writeBox(int c) { return 3 * c + 4; }
    static constexpr int readBox(int c) { return 3 * c + 5; }
};

}  // namespace info
