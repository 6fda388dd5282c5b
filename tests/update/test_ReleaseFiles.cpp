#include "platform/system/DebugLog.h"
#include "platform/system/UniqueFd.h"
#include "support/ExfatMount.h"
#include "support/OtherUser.h"
#include "support/PermissionsBind.h"
#include "support/PrivateMounts.h"
#include "support/SyscallKill.h"
#include "support/SyscallRefusal.h"
#include "update/DownloadedRelease.h"
#include "update/ReleaseSignature.h"
#include "update/ReleaseUnpacker.h"
#include "update/StagedMove.h"
#include "update/StagingFolder.h"
#include "zip/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

// The file system syncs and the moves from one folder into another the
// program makes (the libraries are linked into this test), in order, while
// a test records them.
namespace {
std::mutex diskCallsMutex;
std::vector<char> diskCalls;  // 's': a sync of a file system, 'm': a move between folders
std::atomic<bool> recordingDiskCalls{false};
void noteDiskCall(char what) {
    if (!recordingDiskCalls) return;
    const std::lock_guard lock(diskCallsMutex);
    diskCalls.push_back(what);
}
}  // namespace

extern "C" int syncfs(int fd) {
    noteDiskCall('s');
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}

extern "C" int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned flags) {
    if (oldFolder != newFolder) noteDiskCall('m');
    return static_cast<int>(::syscall(SYS_renameat2, oldFolder, oldName, newFolder, newName, flags));
}

using update::ReleaseSignature;
using update::ReleaseUnpacker;

namespace {

using ziptest::exists;
using ziptest::mem;
using ziptest::readFile;
using ziptest::writeFile;
using Result = ReleaseSignature::Result;

TEST(Signature, OnlyTheReleaseKeyAndTheVersionOfferedVerify) {
    const auto key = ReleaseSignature::makeKeyPair();
    const auto other = ReleaseSignature::makeKeyPair();
    const std::string data = "PK archive bytes";
    const std::string sig = ReleaseSignature::sign(data, "v2.0.0", key.secretKey);
    ASSERT_EQ(sig.size(), 4u + 64u + 1u + 6u);
    EXPECT_EQ(ReleaseSignature::parse(sig)->version, "v2.0.0");
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, "v2.0.0", key.publicKey), Result::Valid);
    EXPECT_EQ(ReleaseSignature::Verify(data + "x", sig, "v2.0.0", key.publicKey), Result::Mismatch);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, "v2.0.0", other.publicKey), Result::Mismatch);
    EXPECT_EQ(ReleaseSignature::Verify(data, ReleaseSignature::sign(data, "v2.0.0", other.secretKey), "v2.0.0",
                                       key.publicKey),
              Result::Mismatch);
    // An older release offered under a newer name: its signature says so.
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, "v2.0.1", key.publicKey), Result::OtherVersion);
    // Its version rewritten to the offered one: the signature covers the version.
    std::string renamed = sig;
    renamed.replace(renamed.size() - 6, 6, "v2.0.1");
    EXPECT_EQ(ReleaseSignature::Verify(data, renamed, "v2.0.1", key.publicKey), Result::Mismatch);
    EXPECT_EQ(ReleaseSignature::Verify(data, "", "v2.0.0", key.publicKey), Result::Missing);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, "v2.0.0", ""), Result::NoKey);
    EXPECT_EQ(ReleaseSignature::sign(data, std::string(256, 'v'), key.secretKey), "") << "no room for the version";
}

TEST(Signature, WhatIsNotLaidOutAsASignatureIsMalformed) {
    const auto key = ReleaseSignature::makeKeyPair();
    const std::string data = "PK archive bytes";
    const std::string sig = ReleaseSignature::sign(data, "v2.0.0", key.secretKey);
    std::string longer = sig;
    longer[68] = 7;
    std::string magic = sig;
    magic[0] = 'X';
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"one byte too many", sig + "\n"},
        {"one byte too few", sig.substr(0, sig.size() - 1)},
        {"written in hexadecimal", QByteArray::fromStdString(sig).toHex().toStdString()},
        {"a bare signature of 64 bytes", sig.substr(4, 64)},
        {"a version length past the end", longer},
        {"another layout's mark", magic},
        {"the mark alone", "VRS1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReleaseSignature::parse(c.file));
        EXPECT_EQ(ReleaseSignature::Verify(data, c.file, "v2.0.0", key.publicKey), Result::Malformed);
    }
}

TEST(Signature, FilesAreReadWholeThroughTheirDescriptorAndOnlyWhenRegular) {
    ziptest::ScratchFolder dir;
    const auto key = ReleaseSignature::makeKeyPair();
    // Many read pieces long, with a change far in, so every piece counts.
    std::string data(3000001, 'z');
    writeFile(dir / "a.zip", data);
    const std::string sig = ReleaseSignature::sign(data, "v2", key.secretKey);
    const platform::UniqueFd fd(::open((dir / "a.zip").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    ASSERT_EQ(::lseek(fd.get(), 1000, SEEK_SET), 1000);
    EXPECT_EQ(ReleaseSignature::verifyDescriptor(fd.get(), sig, "v2", key.publicKey), Result::Valid);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 1000) << "the descriptor's offset is left where it was";
    EXPECT_EQ(ReleaseSignature::signDescriptor(fd.get(), "v2", key.secretKey), sig)
        << "Ed25519 signs deterministically";
    data[2999999] = 'y';
    writeFile(dir / "b.zip", data);
    EXPECT_EQ(ReleaseSignature::verifyFile(dir / "b.zip", sig, "v2", key.publicKey), Result::Mismatch);

    EXPECT_EQ(ReleaseSignature::verifyFile(dir / "a.zip", sig, "v2", key.publicKey), Result::Valid);
    ASSERT_EQ(::symlink((dir / "a.zip").c_str(), (dir / "link.zip").c_str()), 0);
    EXPECT_EQ(ReleaseSignature::verifyFile(dir / "link.zip", sig, "v2", key.publicKey), Result::Unreadable);
    ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
    EXPECT_EQ(ReleaseSignature::verifyFile(dir / "fifo.zip", sig, "v2", key.publicKey), Result::Unreadable);
    EXPECT_EQ(ReleaseSignature::verifyFile(dir / "none.zip", sig, "v2", key.publicKey), Result::Unreadable);
}

class Unpack : public ::testing::Test {
protected:
    ReleaseUnpacker::State unpack(const ziptest::Archive& a) {
        writeFile(archive, a.build());
        ReleaseUnpacker u(archive);
        const auto s = u.Run();
        message = u.Message();
        return s;
    }
    ziptest::ScratchFolder dir;
    std::string archive = dir / "Vantorel.zip";
    std::string message;
};

TEST_F(Unpack, EntriesGoBesideTheArchiveWhichIsThenDeleted) {
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "hi")};
    writeFile(dir / "notes.txt", "an older file");
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/payload"), "installer bytes");
    EXPECT_EQ(readFile(dir / "notes.txt"), "hi") << "an existing file is replaced";
    EXPECT_FALSE(exists(archive));
}

// Every file the extraction wrote is on the disk before the first of them
// takes an installed item's place: a power cut in the middle of the moves,
// on a file system that does not order data before renames, must never leave
// an installed item replaced by a file whose bytes never came.
TEST_F(Unpack, WhatWasUnpackedReachesTheDiskBeforeItReplacesAnything) {
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "hi")};
    writeFile(dir / "notes.txt", "an older file");
    {
        const std::lock_guard lock(diskCallsMutex);
        diskCalls.clear();
    }
    recordingDiskCalls = true;
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    recordingDiskCalls = false;
    EXPECT_EQ(readFile(dir / "notes.txt"), "hi");
    const std::lock_guard lock(diskCallsMutex);
    const std::string calls(diskCalls.begin(), diskCalls.end());
    ASSERT_NE(calls.find('m'), std::string::npos) << "nothing was moved into place";
    EXPECT_LT(calls.find('s'), calls.find('m')) << "moved into place before it reached the disk: " << calls;
}

TEST_F(Unpack, NothingLeavesTheFolderAndTheArchiveIsNeverWrittenOver) {
    ziptest::Archive a;
    a.members = {mem("../escape.txt", "out"), mem("Vantorel.zip", "not me"), mem("/abs.txt", "abs")};
    const std::string before = a.build();
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    EXPECT_FALSE(exists(dir.path() + "/../escape.txt"));
    EXPECT_TRUE(exists(dir / "escape.txt")) << "\"..\" at the top stays in the folder";
    EXPECT_TRUE(exists(dir / "abs.txt"));
    EXPECT_TRUE(exists(dir.path())) << "the folder itself is never deleted";
}

TEST_F(Unpack, FailuresGiveTheArchiveOrEntryMessageAndKeepTheArchive) {
    ziptest::Archive encrypted;
    encrypted.members = {mem("ok.txt", "fine"), mem("secret.txt", "xx")};
    encrypted.members[1].flags = 1;
    EXPECT_EQ(unpack(encrypted), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(message, "Extraction error about secret.txt. Unsupported format (encrypted)");
    EXPECT_TRUE(exists(archive));
    EXPECT_FALSE(exists(dir / "ok.txt")) << "a failed update leaves the folder as it was";

    writeFile(archive, "<html>not a zip</html>");
    ReleaseUnpacker notZip(archive);
    EXPECT_EQ(notZip.Run(), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(notZip.Message(), "Extraction error : File does not appear to by a Zip file ('PK' header missing)");
    EXPECT_TRUE(exists(archive));

    ziptest::Archive whole;
    whole.members = {mem("a.txt", std::string(5000, 'a'), 8)};
    const std::string bytes = whole.build();
    writeFile(archive, bytes.substr(0, bytes.size() / 2));
    ReleaseUnpacker truncated(archive);
    EXPECT_EQ(truncated.Run(), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(truncated.Message().rfind("Extraction error : ", 0), 0u) << truncated.Message();
    EXPECT_TRUE(exists(archive));
}

// The descriptor that was checked is the one unpacked: an archive put at the
// name afterwards is never read.
TEST_F(Unpack, ThroughItsDescriptorTheFileCheckedIsUnpackedWhateverTheNameNowHolds) {
    ziptest::Archive checked, swapped;
    checked.members = {mem("Vantorel.pkg", "checked installer", 8)};
    swapped.members = {mem("Vantorel.pkg", "swapped installer", 8)};
    writeFile(archive, checked.build());
    platform::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    writeFile(dir / "other.zip", swapped.build());
    ASSERT_EQ(::rename((dir / "other.zip").c_str(), archive.c_str()), 0);

    ReleaseUnpacker u(archive);
    ASSERT_TRUE(u.Open(fd.get())) << u.Message();
    fd.reset();  // the unpacker holds its own
    ReleaseUnpacker::State s;
    while ((s = u.step()) == ReleaseUnpacker::State::Working) {}
    EXPECT_EQ(s, ReleaseUnpacker::State::Done) << u.Message();
    EXPECT_EQ(readFile(dir / "Vantorel.pkg"), "checked installer");
}

// The person reads the same words whatever went wrong; the developer's log
// says what it was and where.
TEST_F(Unpack, AnUnexpectedFailureTellsItsCauseOnlyToTheDevelopersLog) {
    ASSERT_TRUE(platform::debugLogEnabled()) << "ctest runs this program with VANTOREL_DEBUG set";
    ziptest::Archive a;
    a.members = {mem("notes.txt", "hi")};
    writeFile(archive, a.build());
    ReleaseUnpacker u(archive);
    testing::internal::CaptureStderr();
    const ReleaseUnpacker::State s = u.step();  // never opened: the zip classes throw
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, ReleaseUnpacker::State::Failed);
    EXPECT_EQ(u.Message(), "Extraction error : Unexpected error (exception)");
    EXPECT_EQ(log, "vantorel: ReleaseUnpacker::Step: archive not open\n");
    EXPECT_TRUE(exists(archive));
}

TEST_F(Unpack, AFolderWhereAFileGoesIsNotDeleted) {
    ASSERT_EQ(::mkdir((dir / "Vantorel.pkg").c_str(), 0755), 0);
    writeFile(dir / "Vantorel.pkg/keep", "mine");
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg", "file")};
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/keep"), "mine");
    EXPECT_EQ(message.rfind("Extraction error about Vantorel.pkg. ", 0), 0u) << message;
}

// What a folder holds, names and contents, hidden items included.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> items;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        items[e.path().string().substr(folder.size())] = e.is_directory() ? "folder" : readFile(e.path().string());
    return items;
}

// A member that fails after many were unpacked on other threads: the folder
// is as it was, the files an earlier update left included, every run.
TEST_F(Unpack, AFailedUpdateLeavesTheFolderAsItWas) {
    ziptest::Archive a;
    for (int i = 0; i < 300; ++i)
        a.members.push_back(mem("Vantorel.pkg/Contents/f" + std::to_string(i), std::string(2000 + i, 'x'), 8));
    a.members.push_back(mem("notes.txt", "new notes", 8));
    a.members.front().crc = 0x12345678;
    writeFile(dir / "notes.txt", "old notes");
    ASSERT_EQ(::mkdir((dir / "Vantorel.pkg").c_str(), 0755), 0);
    writeFile(dir / "Vantorel.pkg/old", "from the last update");
    writeFile(archive, a.build());
    const auto before = contentsOf(dir.path());
    for (int round = 0; round < 5; ++round) {
        ReleaseUnpacker u(archive);
        EXPECT_EQ(u.Run(), ReleaseUnpacker::State::Failed);
        EXPECT_EQ(u.Message(), "Extraction error about Vantorel.pkg/Contents/f0. An error -3 occured while deflation");
        EXPECT_EQ(u.unpacked("Vantorel.pkg"), "");
        ASSERT_EQ(contentsOf(dir.path()), before) << "round " << round;
    }
    // And the same archive whole: merged into the folder that was there.
    a.members.front().crc.reset();
    writeFile(archive, a.build());
    ReleaseUnpacker u(archive);
    ASSERT_EQ(u.Run(), ReleaseUnpacker::State::Done) << u.Message();
    EXPECT_EQ(readFile(dir / "notes.txt"), "new notes");
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/old"), "from the last update");
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/Contents/f299"), std::string(2299, 'x'));
    EXPECT_EQ(u.unpacked("Vantorel.pkg"), dir / "Vantorel.pkg");
    EXPECT_EQ(contentsOf(dir.path()).size(), 2u + 1u + 1u + 300u) << "nothing hidden is left";
}

// A folder that cannot be listed (a failing disk's EIO) is never taken for
// an empty one: nothing is said to be in place that was not put there, and
// the release stays for another try.
TEST_F(Unpack, AFolderThatCannotBeListedFailsTheUpdate) {
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "hi")};
    writeFile(dir / "notes.txt", "an older file");
    writeFile(archive, a.build());
    const auto before = contentsOf(dir.path());
    ReleaseUnpacker::State state = ReleaseUnpacker::State::Done;
    ASSERT_TRUE(testsupport::withSyscallRefused(SYS_getdents64, EIO, [&] {
        ReleaseUnpacker u(archive);
        state = u.Run();
        message = u.Message();
    }));
    EXPECT_EQ(state, ReleaseUnpacker::State::Failed);
    EXPECT_EQ(message, "Extraction error : the unpacked folder could not be read.");
    EXPECT_EQ(readFile(dir / "notes.txt"), "an older file");
    EXPECT_TRUE(exists(archive)) << "the release stays";
    for (const auto& [path, what] : contentsOf(dir.path()))
        EXPECT_TRUE(before.count(path) || path.rfind("/.Vantorel-unpack-", 0) == 0) << path;
}

// The immutable attribute (as root) keeps even root from adding to a
// folder; false where the file system has none.
bool setImmutable(const std::string& path, bool on) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// A move into place that fails halfway (a folder that cannot be written,
// met after a file was already replaced): every item replaced comes back,
// and the message names the item by its path in the release.
TEST_F(Unpack, AMoveThatFailsHalfwayPutsBackWhatItReplaced) {
    writeFile(dir / "A.txt", "the user's A");
    ASSERT_EQ(::mkdir((dir / "Sub").c_str(), 0755), 0);
    writeFile(dir / "Sub/old.txt", "the user's old");
    writeFile(dir / "B.txt", "the user's B");
    if (!setImmutable(dir / "Sub", true)) GTEST_SKIP() << "no immutable attribute here";
    ziptest::Archive a;
    a.members = {mem("A.txt", "the release's A"), mem("B.txt", "the release's B"), mem("C.txt", "new C"),
                 mem("Sub/new.txt", "the release's new")};
    writeFile(archive, a.build());
    const auto before = contentsOf(dir.path());
    ReleaseUnpacker u(archive);
    const auto s = u.Run();
    setImmutable(dir / "Sub", false);
    EXPECT_EQ(s, ReleaseUnpacker::State::Failed);
    EXPECT_EQ(u.Message(), "Extraction error about Sub/new.txt. Creating destination file failed");
    EXPECT_EQ(contentsOf(dir.path()), before) << "the folder is as it was, nothing hidden left";
    EXPECT_EQ(u.unpacked("A.txt"), "");
}

// Unpacks `archive` in a child killed with SIGKILL just after its tenth
// entry (with the calls a USB disk refuses refused first, if asked). False
// when the child never got that far.
bool killedAtTheTenthEntry(const std::string& archive, bool asOnAUsbDisk) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (asOnAUsbDisk && !testsupport::refuseWhatExfatRefuses()) ::_exit(2);
        ReleaseUnpacker u(archive);
        u.setAfterEntry([&](std::int32_t index) {
            if (index != 10) return;
            const char c = 'k';
            (void)!::write(ready[1], &c, 1);
            ::pause();  // killed here
        });
        u.Run();
        ::_exit(1);
    }
    ::close(ready[1]);
    char c = 0;
    const bool halfway = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return halfway;
}

// A run killed while unpacking (kill -9, in a child process, halfway
// through the entries) leaves its hidden folder: the next unpacking
// removes it at once. A folder another run still holds, and one of the
// same name that is not ours, stay.
TEST_F(Unpack, AHiddenFolderAKilledRunLeftGoesWithTheNext) {
    ziptest::Archive big;
    for (int i = 0; i < 20; ++i) big.members.push_back(mem("Vantorel.pkg/f" + std::to_string(i), "part", 8));
    const std::string killed = dir / "killed";
    ASSERT_EQ(::mkdir(killed.c_str(), 0755), 0);
    writeFile(killed + "/Vantorel.zip", big.build());
    ASSERT_TRUE(killedAtTheTenthEntry(killed + "/Vantorel.zip", false)) << "the child never reached its tenth entry";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(killed))
        if (e.path().filename().string().rfind(".Vantorel-unpack-", 0) == 0) left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u) << "the kill left its hidden folder";

    // Another run at work in the same folder, and a folder of the user's.
    update::StagingFolder working;
    const platform::UniqueFd killedFd(::open(killed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(working.make(killedFd.get(), killed));
    const std::string users = killed + "/.Vantorel-unpack-notes";
    ASSERT_EQ(::mkdir(users.c_str(), 0700), 0);
    writeFile(users + "/Vantorel.pkg", "the user's own");
    ziptest::Archive a;
    a.members = {mem("ReadMe.txt", "hi")};
    writeFile(killed + "/Vantorel.zip", a.build());
    ReleaseUnpacker u(killed + "/Vantorel.zip");
    EXPECT_EQ(u.Run(), ReleaseUnpacker::State::Done) << u.Message();
    EXPECT_FALSE(exists(left[0])) << "removed at once, not minutes later";
    EXPECT_TRUE(exists(working.path())) << "another run is still working in it";
    EXPECT_EQ(readFile(users + "/Vantorel.pkg"), "the user's own") << "a folder not ours stays";
}

// A run killed while moving the release into place (kill -9, in a child
// process) leaves its hidden folder holding items of the user's it had
// replaced: no later unpacking removes it.
TEST_F(Unpack, AHiddenFolderKilledWhileMovingKeepsTheUsersItems) {
    const platform::UniqueFd rootFd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        update::StagingFolder moving;
        if (moving.make(rootFd.get(), dir.path()) && moving.unmark()) {
            writeFile(moving.path() + "/A.txt", "the user's A, replaced");
            (void)!::write(ready[1], moving.name().c_str(), moving.name().size());
        }
        ::close(ready[1]);
        ::pause();  // killed here
        ::_exit(1);
    }
    ::close(ready[1]);
    char name[64] = {};
    const ssize_t n = ::read(ready[0], name, sizeof name - 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0) << "the child never made its folder";
    ziptest::Archive a;
    a.members = {mem("ReadMe.txt", "hi")};
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    EXPECT_EQ(readFile(dir / (std::string(name) + "/A.txt")), "the user's A, replaced");
}

// A package left by an earlier download is not the update's.
TEST_F(Unpack, OnlyWhatThisUnpackingWroteIsTold) {
    writeFile(dir / "Vantorel.pkg", "a stale installer");
    ziptest::Archive a;
    a.members = {mem("ReadMe.txt", "no installer this time")};
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    EXPECT_EQ(ReleaseUnpacker(archive).unpacked("Vantorel.pkg"), "");
    writeFile(archive, a.build());
    ReleaseUnpacker u(archive);
    ASSERT_EQ(u.Run(), ReleaseUnpacker::State::Done);
    EXPECT_EQ(u.unpacked("Vantorel.pkg"), "");
    EXPECT_EQ(u.unpacked("ReadMe.txt"), dir / "ReadMe.txt");
}

// Another program writes into the hidden folder while the entries are
// unpacked: an installer dropped beside them, and one put over the
// release's own. Only what the extraction wrote is moved into place, and
// neither is ever told as the installer.
TEST_F(Unpack, OnlyWhatTheExtractionWroteIsMovedIntoPlace) {
    for (const bool releaseHasOne : {false, true}) {
        SCOPED_TRACE(releaseHasOne ? "over the release's installer" : "beside the entries");
        ziptest::Archive a;
        if (releaseHasOne) a.members.push_back(mem("Vantorel.pkg", "the release's installer"));
        a.members.push_back(mem("ReadMe.txt", "read me"));
        a.members.push_back(mem("Docs/Guide.txt", "guide"));
        writeFile(archive, a.build());
        ReleaseUnpacker u(archive);
        u.setAfterEntry([&](std::int32_t index) {
            if (index != 1) return;
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                if (e.path().filename().string().rfind(".Vantorel-unpack-", 0) == 0) {
                    writeFile(e.path().string() + "/forged", "a forged installer");
                    ::rename((e.path().string() + "/forged").c_str(), (e.path().string() + "/Vantorel.pkg").c_str());
                    writeFile(e.path().string() + "/Docs-extra.txt", "dropped");
                }
        });
        EXPECT_EQ(u.Run(), ReleaseUnpacker::State::Done) << u.Message();
        EXPECT_EQ(u.unpacked("Vantorel.pkg"), "");
        EXPECT_FALSE(exists(dir / "Vantorel.pkg"));
        EXPECT_FALSE(exists(dir / "Docs-extra.txt"));
        EXPECT_EQ(readFile(dir / "Docs/Guide.txt"), "guide");
        EXPECT_EQ(contentsOf(dir.path()).size(), 3u) << "nothing hidden is left";
        std::filesystem::remove_all(dir / "Docs");
        std::filesystem::remove(dir / "ReadMe.txt");
    }
}

// Members whose names hold empty, "." or ".." components are unpacked where
// the extraction's walk puts them, and every one of them is moved into place
// with the folders that walk made: none is left in the hidden folder, to be
// deleted with it while the update says it is done.
TEST_F(Unpack, MembersWithUnusualComponentsAreAllMovedIntoPlace) {
    ziptest::Archive a;
    a.members = {mem("/abs/x", "absolute"),           mem("c//d", "doubled slash"), mem("e/./f", "dot"),
                 mem("g/x/../../h/i", "walked back"), mem("//j//k/", ""),           mem("Vantorel.pkg", "installer")};
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    const std::map<std::string, std::string> expected = {
        {"/abs", "folder"},      {"/abs/x", "absolute"}, {"/c", "folder"},   {"/c/d", "doubled slash"},
        {"/e", "folder"},        {"/e/f", "dot"},        {"/g", "folder"},   {"/h", "folder"},
        {"/h/i", "walked back"}, {"/j", "folder"},       {"/j/k", "folder"}, {"/Vantorel.pkg", "installer"},
    };
    EXPECT_EQ(contentsOf(dir.path()), expected) << "nothing hidden is left, nothing is missing";
}

// Should the move ever leave behind a file the extraction wrote (here a
// folder on its way is not known as the extraction's), the update fails and
// the folder is as it was, rather than the file going with the hidden folder.
TEST(StagedMove, AWrittenFileTheMoveWouldLeaveBehindFailsIt) {
    ziptest::ScratchFolder dir;
    ASSERT_EQ(::mkdir((dir / "staged").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "root").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "staged/sub").c_str(), 0755), 0);
    writeFile(dir / "staged/sub/x", "written");
    writeFile(dir / "staged/top", "written too");
    writeFile(dir / "root/top", "the user's");
    std::map<update::StagedMove::Identity, update::StagedMove::Birth> written;
    for (const char* name : {"staged/sub/x", "staged/top"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        written[{st.st_dev, st.st_ino}] = {0, 0};
    }
    const platform::UniqueFd staged(::open((dir / "staged").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const platform::UniqueFd root(::open((dir / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    update::StagedMove move(staged.get(), root.get());
    move.setWritten(written);
    EXPECT_FALSE(move.run());
    EXPECT_EQ(move.message(), "Extraction error about sub/x. It could not be moved into place.");
    EXPECT_TRUE(move.undoneWhole());
    EXPECT_EQ(contentsOf(dir / "root"), (std::map<std::string, std::string>{{"/top", "the user's"}}));
    EXPECT_EQ(readFile(dir / "staged/sub/x"), "written");

    // Known as a folder on the way, it moves with what it holds.
    move.setFolders({"sub"});
    EXPECT_TRUE(move.run()) << move.message();
    EXPECT_EQ(contentsOf(dir / "root"),
              (std::map<std::string, std::string>{{"/top", "written too"}, {"/sub", "folder"}, {"/sub/x", "written"}}));
}

// A small signed archive that inflates to more than the disk holds: refused
// before anything is written, with the amounts, and nothing is left.
TEST_F(Unpack, AReleaseLargerThanTheFreeSpaceIsRefusedBeforeUnpacking) {
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        const std::string small = dir / "small";
        if (::mkdir(small.c_str(), 0755) != 0) return "setup: mkdir";
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0) return "setup: mount tmpfs";
        ziptest::Archive a;
        a.members = {mem("Vantorel.pkg", "installer"), mem("huge.bin", std::string(64u << 20, '\0'), 8)};
        writeFile(small + "/Vantorel.zip", a.build());
        if (!ziptest::exists(small + "/Vantorel.zip")) return "setup: archive";
        ReleaseUnpacker u(small + "/Vantorel.zip");
        const auto s = u.Run();
        std::string left;
        for (const auto& e : std::filesystem::directory_iterator(small)) left += e.path().filename().string() + " ";
        return (s == ReleaseUnpacker::State::Failed ? "failed: " : "done: ") + u.Message() + " | left: " + left;
    });
    if (answer.rfind("setup:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer,
              "failed: Extraction error : the update needs 68 MB to unpack, and the disk has only 4 MB free. | "
              "left: Vantorel.zip ");
}

}  // namespace

namespace {

// A signed release downloaded under its hidden name, as the update window
// hands it over.
struct Downloaded {
    Downloaded(const std::string& folder, const std::string& archiveBytes) : folder(folder) {
        const auto key = ReleaseSignature::makeKeyPair();
        publicKey = key.publicKey;
        signature = ReleaseSignature::sign(archiveBytes, "v9.0", key.secretKey);
        writeFile(hidden(), archiveBytes);
    }
    std::string hidden() const { return folder + "/.Vantorel.zip.unverified"; }
    update::DownloadedRelease release() const {
        platform::UniqueFd fd(::open(hidden().c_str(), O_RDONLY | O_CLOEXEC));
        return update::DownloadedRelease(std::move(fd), hidden(), folder + "/Vantorel.zip", signature, "v9.0",
                                         publicKey);
    }
    std::string folder, publicKey, signature;
};

}  // namespace

// On a USB disk (exFAT through FUSE: no hard link, no exchange, no
// conditional rename, no extended attribute) a genuine release is named,
// unpacked into an empty folder and over an older one, never refused as
// replaced; nothing hidden is left.
TEST(DownloadedReleaseOnAUsbDisk, AGenuineReleaseIsInstalledWhereLinksAndExchangesAreRefused) {
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "new")};
    const std::string bytes = a.build();
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older release" : "into an empty folder");
        ziptest::ScratchFolder dir;
        if (older) {
            writeFile(dir / "Vantorel.zip", "an older download");
            writeFile(dir / "notes.txt", "old");
        }
        Downloaded download(dir.path(), bytes);
        auto release = download.release();
        update::DownloadedRelease::Outcome outcome{};
        ASSERT_TRUE(testsupport::withExfatRefusals([&] { outcome = release.run(); }));
        EXPECT_EQ(outcome, update::DownloadedRelease::Outcome::Done) << release.message();
        EXPECT_EQ(readFile(dir / "Vantorel.pkg/payload"), "installer bytes");
        EXPECT_EQ(readFile(dir / "notes.txt"), "new");
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"Vantorel.pkg", "notes.txt"}));
    }
}

// A refused call is never taken for a replacement: a naming that fails for
// another cause says that cause.
TEST(DownloadedReleaseOnAUsbDisk, ANamingThatFailsSaysWhyNotThatTheDownloadWasReplaced) {
    ziptest::Archive a;
    a.members = {mem("notes.txt", "new")};
    ziptest::ScratchFolder dir;
    Downloaded download(dir.path(), a.build());
    auto release = download.release();
    update::DownloadedRelease::Outcome outcome{};
    ASSERT_TRUE(testsupport::withSyscallRefused(SYS_linkat, EROFS, [&] { outcome = release.run(); }));
    EXPECT_EQ(outcome, update::DownloadedRelease::Outcome::Failed);
    EXPECT_EQ(release.message(),
              "The verified release could not be named \"Vantorel.zip\": " + std::string(std::strerror(EROFS)) + ".");
    EXPECT_FALSE(exists(dir / "Vantorel.zip"));
    EXPECT_FALSE(exists(download.hidden())) << "the download goes, as after any refusal";
}

TEST(DownloadedReleaseOnAUsbDisk, AGenuineReleaseIsInstalledOnARealExfatDisk) {
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT mount here: " << disk.why();
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "new")};
    ziptest::ScratchFolder dir("vantorel", disk.path());
    writeFile(dir / "Vantorel.zip", "an older download");
    writeFile(dir / "notes.txt", "old");
    {
        Downloaded download(dir.path(), a.build());
        auto release = download.release();
        EXPECT_EQ(release.run(), update::DownloadedRelease::Outcome::Done) << release.message();
    }  // FUSE keeps a file deleted while open as ".fuse_hidden…" until it is closed
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/payload"), "installer bytes");
    EXPECT_EQ(readFile(dir / "notes.txt"), "new");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Vantorel.pkg", "notes.txt"}));
}

// A run killed as it names the verified download (at the exchange into
// "Vantorel.zip", or just after it) leaves a whole release under a hidden
// name; the next download removes it, and nothing hidden stays.
namespace {

struct KillCase {
    const char* name;
    long syscallNumber;
};

const KillCase kKillCases[] = {{"AtTheExchange", SYS_renameat2}, {"AfterTheExchange", SYS_unlink}};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class DownloadedReleaseLeftoversKill : public ::testing::TestWithParam<KillCase> {};

}  // namespace

TEST_P(DownloadedReleaseLeftoversKill, WhatItLeftGoesWithTheNextDownload) {
    ziptest::Archive a;
    a.members = {mem("notes.txt", "new")};
    const std::string bytes = a.build();
    const KillCase& c = GetParam();
    ziptest::ScratchFolder dir;
    writeFile(dir / "Vantorel.zip", "an older download");
    const auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    };
    {
        Downloaded download(dir.path(), bytes);
        const std::string said = testsupport::killAtSyscall(
            c.syscallNumber,
            [&](int, const seccomp_data& call) {
                const bool exchange = c.syscallNumber == SYS_renameat2 && (call.args[4] & RENAME_EXCHANGE);
                const bool hidden =
                    c.syscallNumber == SYS_unlink &&
                    std::string(reinterpret_cast<const char*>(call.args[0])).find("/.Vantorel.zip.") !=
                        std::string::npos &&
                    std::string(reinterpret_cast<const char*>(call.args[0])).find("unverified") == std::string::npos;
                return exchange || hidden ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn;
            },
            [&] {
                auto release = download.release();
                return static_cast<int>(release.run());
            });
        ASSERT_EQ(said.rfind("killed at call", 0), 0u) << said;
    }
    ASSERT_GT(names().size(), 2u) << "the kill left a hidden copy";
    // The next download comes under the hidden name anew, as the
    // download replaces whatever that name held.
    ASSERT_EQ(::unlink((dir / ".Vantorel.zip.unverified").c_str()), 0);
    Downloaded next(dir.path(), bytes);
    auto release = next.release();
    EXPECT_EQ(release.run(), update::DownloadedRelease::Outcome::Done) << release.message();
    EXPECT_EQ(names(), std::set<std::string>{"notes.txt"});
}

INSTANTIATE_TEST_SUITE_P(Kills, DownloadedReleaseLeftoversKill, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In a shared folder with the sticky bit, a user who may write another
// user's file, but not remove it, marks it as the download a killed run
// left: the program, run as root, must not remove it for him.
TEST(DownloadedReleaseLeftovers, AForgedMarkNeverRemovesAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    constexpr uid_t kForger = 4242, kVictim = 4343;
    using testsupport::asUser;
    ziptest::ScratchFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    const std::string victims = dir / ".Vantorel.zip.exchange.tmp";
    ASSERT_TRUE(asUser(kVictim, [&] {
        const platform::UniqueFd fd(::open(victims.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return fd && ::fchmod(fd.get(), 0666) == 0 && ::write(fd.get(), "theirs", 6) == 6 ? 0 : 1;
    }));
    ASSERT_TRUE(asUser(kForger, [&] {
        struct stat st {};
        if (::stat(victims.c_str(), &st) != 0) return 1;
        const std::string mark = "release\n" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                                 std::to_string(static_cast<unsigned long long>(st.st_ino));
        return ::setxattr(victims.c_str(), "user.vantorel.temporary", mark.data(), mark.size(), 0) == 0 ? 0 : 2;
    })) << "the forger could not mark";
    EXPECT_FALSE(asUser(kForger, [&] { return ::unlink(victims.c_str()); }));
    update::DownloadedRelease::removeLeftovers(dir / "Vantorel.zip");
    EXPECT_EQ(readFile(victims), "theirs") << "another user's file was removed";
}

// A folder where the release goes that cannot be read is said to be so,
// not to have failed to be made; and a hidden folder a failed run could not
// list stays marked, so the next run removes it.
TEST_F(Unpack, AnUnreadableFolderIsSaidUnreadableAndNoHiddenFolderStaysForGood) {
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "hi")};
    writeFile(archive, a.build());
    ASSERT_EQ(::mkdir((dir / "Vantorel.pkg").c_str(), 0), 0);
    {
        PermissionsBind bind;
        ASSERT_TRUE(bind.active());
        ReleaseUnpacker u(archive);
        EXPECT_EQ(u.Run(), ReleaseUnpacker::State::Failed);
        EXPECT_EQ(u.Message(), "Extraction error about Vantorel.pkg/. Reading the folder failed");
    }
    ASSERT_EQ(::chmod((dir / "Vantorel.pkg").c_str(), 0755), 0);
    const auto hiddenFolders = [&] {
        int n = 0;
        for (const auto& [path, what] : contentsOf(dir.path())) n += path.rfind("/.Vantorel-unpack-", 0) == 0;
        return n;
    };
    EXPECT_EQ(hiddenFolders(), 0);
    // A run that could not list its own hidden folder leaves it, marked.
    ASSERT_TRUE(testsupport::withSyscallRefused(SYS_getdents64, EIO, [&] {
        ReleaseUnpacker u(archive);
        EXPECT_EQ(u.Run(), ReleaseUnpacker::State::Failed);
    }));
    ASSERT_GT(hiddenFolders(), 0);
    ReleaseUnpacker next(archive);
    EXPECT_EQ(next.Run(), ReleaseUnpacker::State::Done) << next.Message();
    EXPECT_EQ(hiddenFolders(), 0) << "the next run removed what the failed one left";
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/payload"), "installer bytes");
}

// On a USB disk (no extended attribute to mark the hidden folder with) a run
// killed while unpacking leaves a hidden folder the next run still knows for
// its own and removes; a folder of the same form that is the user's stays.
TEST_F(Unpack, AHiddenFolderAKilledRunLeftOnAUsbDiskGoesWithTheNext) {
    ziptest::Archive big;
    for (int i = 0; i < 20; ++i) big.members.push_back(mem("Vantorel.pkg/f" + std::to_string(i), "part", 8));
    writeFile(archive, big.build());
    ASSERT_TRUE(killedAtTheTenthEntry(archive, true)) << "the child never reached its tenth entry";
    const auto hiddenFolders = [&] {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(".Vantorel-unpack-", 0) == 0) out.insert(e.path());
        return out;
    };
    const std::set<std::string> left = hiddenFolders();
    ASSERT_EQ(left.size(), 1u) << "the kill left its hidden folder";
    const std::string users = dir / ".Vantorel-unpack-notes";
    ASSERT_EQ(::mkdir(users.c_str(), 0700), 0);
    writeFile(users + "/Vantorel.pkg", "the user's own");
    ziptest::Archive a;
    a.members = {mem("ReadMe.txt", "hi")};
    writeFile(archive, a.build());
    ReleaseUnpacker::State state = ReleaseUnpacker::State::Failed;
    ASSERT_TRUE(testsupport::withExfatRefusals([&] {
        ReleaseUnpacker u(archive);
        state = u.Run();
        message = u.Message();
    }));
    EXPECT_EQ(state, ReleaseUnpacker::State::Done) << message;
    EXPECT_EQ(hiddenFolders(), std::set<std::string>{users});
    EXPECT_EQ(readFile(users + "/Vantorel.pkg"), "the user's own");
}
