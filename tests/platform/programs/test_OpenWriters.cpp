// Telling whether another process has a file open for writing, where no
// lease can be asked: seen through /proc, and never taken for "none" where a
// writer could hide (a network or FUSE file system).
#include "platform/programs/OpenWriters.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/CoreTestSupport.h"
#include "support/ExfatMount.h"
#include "support/ScratchFolder.h"

using platform::OpenWriters;
using platform::openWritersOf;
using platform::UniqueFd;
using testsupport::ScratchFolder;

namespace {

// Another process holding `path` open with `flags` until the object goes.
class Holder {
public:
    Holder(const std::string& path, int flags) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(done_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            char c = 'o';
            if (fd < 0 || ::write(ready[1], &c, 1) != 1 || ::read(done_[0], &c, 1) != 1) ::_exit(3);
            ::_exit(0);
        }
        char c = 0;
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Holder() {
        if (pid_ > 0) {
            char c = 'd';
            if (::write(done_[1], &c, 1) != 1) ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(done_[0]);
        ::close(done_[1]);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int done_[2] = {-1, -1};
    bool held_ = false;
};

}  // namespace

namespace {

struct HoldCase {
    const char* name;
    int flags;  // -1: no other process holds it
    OpenWriters expected;
};

const HoldCase kHoldCases[] = {
    {"NoOtherProcess", -1, OpenWriters::None},
    {"HeldForReading", O_RDONLY, OpenWriters::None},
    {"HeldForAppending", O_WRONLY | O_APPEND, OpenWriters::Some},
    {"HeldForReadingAndWriting", O_RDWR, OpenWriters::Some},
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class OpenWritersHeld : public ::testing::TestWithParam<HoldCase> {};

}  // namespace

TEST_P(OpenWritersHeld, AnotherProcessWritingIsSeenAndOnlyIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may look at every process's descriptors";
    const HoldCase& k = GetParam();
    ScratchFolder tmp;
    const std::string path = tmp / "list";
    ASSERT_TRUE(coretest::writeFile(path, "x\n"));
    const UniqueFd mine(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(mine);
    if (k.flags < 0) {
        EXPECT_EQ(openWritersOf(mine.get()), k.expected);
        return;
    }
    Holder other(path, k.flags);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(openWritersOf(mine.get()), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Holds, OpenWritersHeld, ::testing::ValuesIn(kHoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// This process's own descriptor for writing is not another's.
TEST(OpenWriters, ThisProcesssOwnWriterIsNotAnothers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may look at every process's descriptors";
    ScratchFolder tmp;
    const std::string path = tmp / "list";
    ASSERT_TRUE(coretest::writeFile(path, "x\n"));
    const UniqueFd mine(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(mine);
    const UniqueFd writing(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    EXPECT_EQ(openWritersOf(mine.get()), OpenWriters::None);
}

// A writer on a FUSE file system may be on another machine, where /proc
// can't see it: nothing seen is not "none".
TEST(OpenWriters, AFuseFileSystemCanNotBeTold) {
    testsupport::ExfatMount usb;
    if (!usb.mounted()) GTEST_SKIP() << usb.why();
    const std::string path = usb.path() + "/list";
    ASSERT_TRUE(coretest::writeFile(path, "x\n"));
    const UniqueFd mine(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(mine);
    EXPECT_EQ(openWritersOf(mine.get()), OpenWriters::Untellable);
    Holder other(path, O_WRONLY | O_APPEND);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(openWritersOf(mine.get()), OpenWriters::Some);
}
