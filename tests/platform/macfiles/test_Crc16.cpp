#include "platform/macfiles/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc16, IsTheXmodemCrc) {
    const char* check = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(check);
    EXPECT_EQ(platform::Crc16_MemoryBlock(p, 0, 9, 0), 0x31C3);  // the published XMODEM check value
    EXPECT_EQ(platform::Crc16_MemoryBlock(p, 0, 0, 0), 0);
    // Continuing from a start value equals one pass over the whole block.
    std::uint16_t first = platform::Crc16_MemoryBlock(p, 0, 4, 0);
    EXPECT_EQ(platform::Crc16_MemoryBlock(p, 4, 5, first), 0x31C3);
}
