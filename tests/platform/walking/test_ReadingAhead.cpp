#include "platform/system/UniqueFd.h"
#include "platform/walking/ReadingAhead.h"
#include "support/DeepTree.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace {

class ReadingAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
    }
    platform::UniqueFd make(const std::string& bytes) {
        const std::string p = dir + "/f";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return platform::UniqueFd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    }
    testsupport::ScratchFolder scratch{"readingahead"};
    std::string dir;
};

// Every byte once and in order, in chunks no larger than asked, the end
// told once and again to whoever asks past it; with a ring of buffers
// smaller than the chunks the file has, so buffers are used again.
TEST_F(ReadingAheadTest, HandsOverTheWholeFileInOrder) {
    constexpr std::size_t chunk = 64;
    for (std::size_t size : {std::size_t(0), chunk - 1, chunk, chunk + 1, 5 * chunk + 7, 40 * chunk}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        std::string bytes;
        for (std::size_t i = 0; i < size; ++i) bytes += char(i * 131 + i / 251);
        const platform::UniqueFd fd = make(bytes);
        platform::ReadingAhead reader(fd.get(), chunk);
        std::string got;
        for (;;) {
            const auto c = reader.next();
            ASSERT_EQ(c.error, 0);
            ASSERT_LE(c.size, chunk);
            if (c.size == 0) break;
            got.append(reinterpret_cast<const char*>(c.data), c.size);
        }
        EXPECT_TRUE(got == bytes);
        EXPECT_EQ(reader.next().size, 0u) << "the end stays the end";
    }
}

TEST_F(ReadingAheadTest, AReadErrorIsHandedOverAndEndsTheReading) {
    const platform::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    platform::ReadingAhead reader(folder.get(), 4096);
    const auto c = reader.next();
    EXPECT_EQ(c.size, 0u);
    EXPECT_EQ(c.error, EISDIR);
    EXPECT_EQ(reader.next().error, EISDIR);
}

// A taker that stops early (a stopped dump) destroys the reader while its
// thread waits for a buffer, or before anything was taken: neither hangs.
TEST_F(ReadingAheadTest, ATakerThatStopsEarlyEndsTheReadingThread) {
    const platform::UniqueFd fd = make(std::string(1 << 20, 'x'));
    for (int taken : {0, 1, 2}) {
        platform::ReadingAhead reader(fd.get(), 4096, 2);
        for (int i = 0; i < taken; ++i) EXPECT_EQ(reader.next().size, 4096u);
    }
}

}  // namespace
