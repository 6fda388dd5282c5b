// Changing an existing archive must never cost it: whatever stops the change
// (an error, the file size limit, a kill at any moment), the file afterwards
// is the archive as it was or as it was meant to be, for our reader and for
// unzip alike. The interruptions here are real: a child process does the
// change and is killed, or runs under a lowered file size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "ArchiveTestSupport.h"
#include "ToolRunner.h"
#include "ZipStructure.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "support/ExfatMount.h"
#include "support/PermissionsBind.h"
#include "support/SyscallKill.h"
#include "support/SyscallRefusal.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipProgressNotifier.h"

using namespace ziptest;
using zip::ZipArchive;

namespace {

constexpr int kOriginalMembers = 13;

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::string text(std::size_t n, int seed) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * seed % 9973) + " of member text\n";
    s.resize(n);
    return s;
}

// Thirteen members of mixed kinds and sizes, written by our own classes.
std::string makeOriginal(const ScratchFolder& dir, const std::string& name = "x.zip", std::size_t scale = 1) {
    std::filesystem::create_directories(dir / "src");
    const std::string zipPath = dir / name;
    ZipArchive a;
    EXPECT_TRUE(a.Open(zipPath, true)) << a.ErrorMessage();
    for (int i = 1; i <= kOriginalMembers; ++i) {
        const std::string file = dir / ("src/m" + std::to_string(i));
        writeFile(file, i % 2 ? text(3000 * scale * static_cast<std::size_t>(i), i)
                              : noise(2000 * scale * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
        EXPECT_EQ(a.AddItemWithRawPath(file, "m" + std::to_string(i), 0), i) << a.ErrorMessage();
    }
    EXPECT_TRUE(a.SetComment("thirteen members"));
    EXPECT_TRUE(a.Close()) << a.ErrorMessage();
    return zipPath;
}

// "" when unzip tests the archive clean.
std::string unzipVerdict(const ScratchFolder& dir, const std::string& zipPath) {
    const std::string out = dir / "unzip.out";
    const int rc = runProgram({"unzip", "-t", zipPath}, dir.path(), out);
    return rc == 0 ? "" : "unzip -t exit " + std::to_string(rc) + ":\n" + readFile(out);
}

// The entry count our reader finds, or -1 with the reason in `why`.
int ourEntryCount(const std::string& zipPath, std::string& why) {
    ZipArchive r;
    if (!r.Open(zipPath, false)) {
        why = r.ErrorMessage();
        return -1;
    }
    return r.EntryCount();
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// The program that changes an archive in a child process (see its source):
// it tells of each step it reaches by a byte on descriptor 3, so the test
// can kill it at a step of its choosing.
class StepChild {
public:
    explicit StepChild(const std::vector<std::string>& args) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        steps_.reset(fds[0]);
        const platform::UniqueFd childEnd(fds[1]);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, childEnd.get(), 3);
        std::vector<std::string> argv = {VANTOREL_ZIP_CHANGE_CHILD};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& x : argv) raw.push_back(x.data());
        raw.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, raw[0], &fa, nullptr, raw.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    ~StepChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Waits for the n-th step; false when the child ended first.
    bool waitForStep(int n) {
        while (seen_ < n) {
            char c;
            if (platform::readFull(steps_.get(), &c, 1).bytes != 1) return false;
            ++seen_;
        }
        return true;
    }
    void killNow() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The child's exit status after it ran to its end.
    int finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    platform::UniqueFd steps_;
    int seen_ = 0;
};

struct CommentCase {
    const char* name;
    std::string comment;
    bool accepted;
};

const CommentCase kCommentCases[] = {
    {"SeventyThousandBytes", std::string(70000, 'c'), false},
    {"OneByteOverTheField", std::string(65536, 'c'), false},
    {"TheEndRecordsSignature", std::string("before PK\x05\x06 after"), false},
    {"TheSignatureAlone", std::string("PK\x05\x06", 4), false},
    {"TheLargestTheFieldHolds", std::string(65535, 'c'), true},
    {"OtherSignatures", std::string("PK\x03\x04 PK\x01\x02 PK\x05 \x06"), true},
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class ZipInterruptedWritingComment : public ::testing::TestWithParam<CommentCase> {};

// The names in the folder other than the archive's own, the sources' and
// the unzip check's.
std::set<std::string> hiddenNamesIn(const ScratchFolder& dir) {
    std::set<std::string> names = namesIn(dir.path());
    names.erase("src");
    names.erase("x.zip");
    names.erase("unzip.out");
    return names;
}

bool changeTheComment(const std::string& zipPath, const std::string& comment) {
    ZipArchive a;
    return a.Open(zipPath, true) && a.SetComment(comment) && a.Close();
}

// The working copy has no name while it is written; a kill between the two
// steps that put it in place (linked under its hidden name, then renamed
// over the archive) leaves that hidden name, which the next change of the
// archive removes. The archive is then put back as it was, for the next kill.
void expectNothingHiddenAfterTheNextChange(const ScratchFolder& dir, const std::string& zipPath,
                                           const std::string& before) {
    const std::set<std::string> left = hiddenNamesIn(dir);
    if (!left.empty()) {
        EXPECT_EQ(left.size(), 1u) << "one hidden file at most";
        ASSERT_TRUE(changeTheComment(zipPath, "next"));
        EXPECT_EQ(hiddenNamesIn(dir), std::set<std::string>{}) << "the next change removed it";
    }
    if (readFile(zipPath) != before) writeFile(zipPath, before);
}

}  // namespace

TEST_P(ZipInterruptedWritingComment, CommentsThatWouldHideTheEndRecordAreRefused) {
    const CommentCase& c = GetParam();
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    ZipArchive a;
    ASSERT_TRUE(a.Open(zipPath, true));
    EXPECT_EQ(a.SetComment(c.comment), c.accepted) << a.ErrorMessage();
    EXPECT_EQ(a.Comment(), c.accepted ? c.comment : "thirteen members");
    writeFile(dir / "src/added", "one more member");
    ASSERT_EQ(a.AddItemWithRawPath(dir / "src/added", "added", 0), kOriginalMembers + 1);
    ASSERT_TRUE(a.Close()) << a.ErrorMessage();

    std::string why;
    EXPECT_EQ(ourEntryCount(zipPath, why), kOriginalMembers + 1) << why;
    EXPECT_EQ(unzipVerdict(dir, zipPath), "");
    ZipArchive r;
    ASSERT_TRUE(r.Open(zipPath, false));
    EXPECT_EQ(r.Comment(), c.accepted ? c.comment : "thirteen members");
}

INSTANTIATE_TEST_SUITE_P(Comments, ZipInterruptedWritingComment, ::testing::ValuesIn(kCommentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The size limit reached at each stage of a change: while the working copy
// is made, while the new member is written, while the directory is written.
TEST(ZipInterruptedWriting, TheFileSizeLimitLeavesTheArchiveAsItWas) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string before = readFile(zipPath);
    const auto size = static_cast<rlim_t>(before.size());
    writeFile(dir / "src/big", noise(400000, 99));
    struct Case {
        const char* what;
        rlim_t limit;
    };
    // The size the change gives when nothing stops it, from a copy.
    std::filesystem::copy_file(zipPath, dir / "copy.zip");
    {
        StepChild whole({"add", dir / "copy.zip", dir / "src/big", "big"});
        ASSERT_EQ(whole.finish(), 0);
    }
    const auto changed = static_cast<rlim_t>(readFile(dir / "copy.zip").size());
    ::unlink((dir / "copy.zip").c_str());
    const std::vector<Case> cases = {
        {"copy", size / 2},
        {"member", size + 1000},
        {"directory", changed - 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StepChild child({"add", zipPath, dir / "src/big", "big", std::to_string(c.limit)});
        EXPECT_EQ(child.finish(), 1);
        EXPECT_TRUE(readFile(zipPath) == before) << "the archive changed";
        EXPECT_EQ(unzipVerdict(dir, zipPath), "");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"src", "x.zip", "unzip.out"}));
    }
}

// A member large enough that the kill lands in every stage: the working
// copy, the deflating, the directory and the flush to disk at the end.
TEST(ZipInterruptedWriting, AKillWhileAddingLeavesTheOldArchiveOrTheNewOne) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string before = readFile(zipPath);
    writeFile(dir / "src/big", noise(24 << 20, 5) + text(24 << 20, 3));
    // Steps: 1 opened; then one per chunk deflated; then added; then closed.
    int total = 0;
    {
        StepChild probe({"add", zipPath + ".probe", dir / "src/big", "big"});
        while (probe.waitForStep(total + 1)) ++total;
        probe.finish();
        ::unlink((zipPath + ".probe").c_str());
        total -= 2;  // the steps after the member
    }
    ASSERT_GT(total, 20);
    std::vector<int> killAt = {1, 2, total / 4, total / 2, total - 1, total + 1, total + 2};
    std::vector<int> delaysAfterAdd = {0, 1, 3, 10, 30, 100};
    int sawOld = 0, sawNew = 0;
    for (std::size_t k = 0; k < killAt.size() + delaysAfterAdd.size(); ++k) {
        const bool afterAdd = k >= killAt.size();
        const int at = afterAdd ? total + 2 : killAt[k];
        SCOPED_TRACE("kill at step " + std::to_string(at) +
                     (afterAdd ? " + " + std::to_string(delaysAfterAdd[k - killAt.size()]) + " ms" : ""));
        StepChild child({"add", zipPath, dir / "src/big", "big"});
        ASSERT_TRUE(child.waitForStep(at));
        if (afterAdd) ::usleep(static_cast<useconds_t>(delaysAfterAdd[k - killAt.size()] * 1000));
        child.killNow();

        std::string why;
        const int count = ourEntryCount(zipPath, why);
        if (readFile(zipPath) == before) {
            ++sawOld;
        } else {
            EXPECT_EQ(count, kOriginalMembers + 1) << why;
            ++sawNew;
        }
        EXPECT_EQ(unzipVerdict(dir, zipPath), "");
        expectNothingHiddenAfterTheNextChange(dir, zipPath, before);
    }
    EXPECT_GT(sawOld, 0);
    // A change allowed to finish lands whole.
    StepChild child({"add", zipPath, dir / "src/big", "big"});
    ASSERT_EQ(child.finish(), 0);
    std::string why;
    EXPECT_EQ(ourEntryCount(zipPath, why), kOriginalMembers + 1) << why;
    EXPECT_EQ(unzipVerdict(dir, zipPath), "");
}

TEST(ZipInterruptedWriting, AKillWhileCompactingLeavesTheOldArchiveOrTheNewOne) {
    ScratchFolder dir;
    // Members of several MB each, so the moves take a while.
    const std::string zipPath = makeOriginal(dir, "x.zip", 400);
    const std::string before = readFile(zipPath);
    ASSERT_GT(before.size(), 30u << 20);
    int sawOld = 0, sawNew = 0;
    for (const int delayMs : {0, 2, 5, 10, 20, 40, 80, 160, 320}) {
        SCOPED_TRACE("kill after " + std::to_string(delayMs) + " ms");
        StepChild child({"compact", zipPath, "1", "5"});
        ASSERT_TRUE(child.waitForStep(1));
        ::usleep(static_cast<useconds_t>(delayMs * 1000));
        child.killNow();
        std::string why;
        const int count = ourEntryCount(zipPath, why);
        if (readFile(zipPath) == before) {
            ++sawOld;
        } else {
            ++sawNew;
            EXPECT_EQ(count, kOriginalMembers - 2) << why;
            EXPECT_EQ(checkStructure(readFile(zipPath)), "");
        }
        EXPECT_EQ(unzipVerdict(dir, zipPath), "");
        expectNothingHiddenAfterTheNextChange(dir, zipPath, before);
    }
    EXPECT_GT(sawOld, 0);
}

// Flush makes what was written so far the archive; a kill after it loses
// only what came later.
TEST(ZipInterruptedWriting, AKillAfterFlushKeepsWhatWasFlushed) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    writeFile(dir / "src/first", text(5000, 7));
    writeFile(dir / "src/second", text(5000, 11));
    StepChild child({"flush-then-add", zipPath, dir / "src/first", "first", dir / "src/second", "second"});
    ASSERT_TRUE(child.waitForStep(1));
    child.killNow();
    ZipArchive r;
    ASSERT_TRUE(r.Open(zipPath, false)) << r.ErrorMessage();
    ASSERT_EQ(r.EntryCount(), kOriginalMembers + 1);
    EXPECT_EQ(r.Entry(kOriginalMembers + 1)->RawPath(), "first");
    EXPECT_EQ(unzipVerdict(dir, zipPath), "");
}

TEST(ZipInterruptedWriting, ANewArchiveShowsOnlyWhenWhole) {
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "src");
    writeFile(dir / "src/a", text(4000, 3));
    const std::string zipPath = dir / "new.zip";
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(zipPath, true));
        ASSERT_EQ(a.AddItemWithRawPath(dir / "src/a", "a", 0), 1);
        EXPECT_FALSE(exists(zipPath));
        // Another file took the name meanwhile: it stays, and Close says so.
        writeFile(zipPath, "somebody else's");
        EXPECT_FALSE(a.Close());
        EXPECT_NE(a.ErrorMessage(), "");
    }
    EXPECT_EQ(readFile(zipPath), "somebody else's");
    ::unlink(zipPath.c_str());
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(zipPath, true));
        ASSERT_EQ(a.AddItemWithRawPath(dir / "src/a", "a", 0), 1);
        ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    }
    EXPECT_EQ(
        modeOf(zipPath) & 0777, 0666u & ~[] {
            const mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());
    EXPECT_EQ(unzipVerdict(dir, zipPath), "");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"src", "new.zip", "unzip.out"}));
}

// A change lands as a new file under the archive's name: what another name
// of the old file (a hard link) shows is left alone, as is a file that took
// the archive's name meanwhile; the archive keeps its permissions.
TEST(ZipInterruptedWriting, AChangeNeverReachesAnotherFile) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string before = readFile(zipPath);
    ASSERT_EQ(::chmod(zipPath.c_str(), 0640), 0);
    ASSERT_EQ(::link(zipPath.c_str(), (dir / "other name").c_str()), 0);
    writeFile(dir / "src/added", "added");
    {
        ZipArchive a;
        ASSERT_TRUE(a.Open(zipPath, true));
        ASSERT_EQ(a.AddItemWithRawPath(dir / "src/added", "added", 0), kOriginalMembers + 1);
        ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    }
    EXPECT_EQ(readFile(dir / "other name"), before);
    EXPECT_EQ(modeOf(zipPath) & 07777, 0640u);
    std::string why;
    EXPECT_EQ(ourEntryCount(zipPath, why), kOriginalMembers + 1) << why;

    ZipArchive a;
    ASSERT_TRUE(a.Open(zipPath, true));
    ASSERT_TRUE(a.RemoveEntry(1));
    ASSERT_EQ(::rename((dir / "other name").c_str(), zipPath.c_str()), 0);
    EXPECT_FALSE(a.Close());
    EXPECT_NE(a.ErrorMessage().find("another file took the archive's name"), std::string::npos) << a.ErrorMessage();
    EXPECT_EQ(readFile(zipPath), before);
}

// When the archive's name no longer holds the archive, the refusal says
// what became of it, never that the file is as it was.
namespace {

struct RefusedSaveCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> moves;  // done in this order
    const char* said;
};

const RefusedSaveCase kRefusedSaveCases[] = {
    {"ReplacedByAnotherFile",
     {{"theirs", "x.zip"}},
     "The archive could not be saved (another file took the archive's name meanwhile); the file now at its "
     "name is left as it is, and the archive as it was before the changes is gone: it was deleted or "
     "replaced"},
    {"RenamedAndAnotherFilePutAtItsName",
     {{"x.zip", "y.zip"}, {"theirs", "x.zip"}},
     "The archive could not be saved (another file took the archive's name meanwhile); the file now at its "
     "name is left as it is, and the archive as it was before the changes is now named \"y.zip\""},
    {"Renamed",
     {{"x.zip", "y.zip"}},
     "The archive could not be saved (the archive was moved or deleted meanwhile); the archive as it was "
     "before the changes is now named \"y.zip\""},
    {"MovedToAnotherFolder",
     {{"x.zip", "src/y.zip"}},
     "The archive could not be saved (the archive was moved or deleted meanwhile); the archive as it was "
     "before the changes is no longer in this folder"},
};

void PrintTo(const RefusedSaveCase& c, std::ostream* os) { *os << c.name; }

class ZipInterruptedWritingRefusedSave : public ::testing::TestWithParam<RefusedSaveCase> {};

}  // namespace

TEST_P(ZipInterruptedWritingRefusedSave, ARefusedSaveSaysWhereTheArchiveIs) {
    const RefusedSaveCase& c = GetParam();
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    writeFile(dir / "theirs", "their file");
    ZipArchive a;
    ASSERT_TRUE(a.Open(zipPath, true));
    ASSERT_TRUE(a.RemoveEntry(1));
    for (const auto& [from, to] : c.moves) ASSERT_EQ(::rename((dir / from).c_str(), (dir / to).c_str()), 0);
    EXPECT_FALSE(a.Close());
    EXPECT_EQ(a.ErrorMessage(), c.said);
}

INSTANTIATE_TEST_SUITE_P(Moves, ZipInterruptedWritingRefusedSave, ::testing::ValuesIn(kRefusedSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A new archive whose name another file took before the first save is not
// made, and that file stays.
TEST(ZipInterruptedWriting, ANewArchiveWhoseNameWasTakenIsNotMade) {
    ScratchFolder dir;
    writeFile(dir / "a", "a");
    ZipArchive a;
    ASSERT_TRUE(a.Open(dir / "new.zip", true)) << a.ErrorMessage();
    ASSERT_EQ(a.AddItemWithRawPath(dir / "a", "a", 0), 1);
    writeFile(dir / "new.zip", "their file");
    EXPECT_FALSE(a.Close());
    EXPECT_EQ(a.ErrorMessage(),
              "The archive could not be saved (another file took the archive's name meanwhile); the archive was not "
              "made, and the file now at its name is left as it is");
    EXPECT_EQ(readFile(dir / "new.zip"), "their file");
}

// A file moved onto the archive's name while the change is being written
// to the disk is the user's: the change must never replace it, whenever in
// the commit it arrives. The other program's move lands at a moment swept
// across the whole commit, which a large member makes long.
TEST(ZipInterruptedWriting, AFileMovedOntoTheNameDuringTheCommitIsKept) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    writeFile(dir / "src/big", noise(24 << 20, 9));
    const std::string before = readFile(zipPath);
    auto change = [&](ZipArchive& a) {
        EXPECT_TRUE(a.Open(zipPath, true));
        EXPECT_EQ(a.AddItemWithRawPath(dir / "src/big", "big", 0), kOriginalMembers + 1);
    };
    // How long closing takes here, where no one interferes.
    auto timed = std::chrono::steady_clock::now();
    {
        ZipArchive a;
        change(a);
        ASSERT_TRUE(a.Close()) << a.ErrorMessage();
    }
    const auto closeTook = std::chrono::steady_clock::now() - timed;
    for (int step = 0; step <= 20; ++step) {
        SCOPED_TRACE("moved in at " + std::to_string(step * 5) + "% of the close");
        writeFile(zipPath, before);
        ZipArchive a;
        change(a);
        const std::string theirs = dir / "theirs";
        writeFile(theirs, "their file " + std::to_string(step));
        std::thread other([&] {
            std::this_thread::sleep_for(closeTook * step / 20);
            ASSERT_EQ(::rename(theirs.c_str(), zipPath.c_str()), 0);
        });
        const bool closed = a.Close();
        other.join();
        ASSERT_TRUE(readFile(zipPath) == "their file " + std::to_string(step))
            << (closed ? "the close replaced their file" : a.ErrorMessage());
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"src", "x.zip"})) << "nothing hidden is left";
    }
}

// A process killed while it puts a changed archive in place may leave a
// hidden file beside it: the new copy not yet put in place, or the old
// archive it replaced. Either is removed by the next change of the archive,
// and the archive is always whole, old or new.
namespace {

struct KilledCommitCase {
    const char* name;
    long syscallNumber;
    const char* comment;  // the archive's after the kill
};

const KilledCommitCase kKilledCommitCases[] = {
    {"NamedNotYetInPlace", SYS_renameat2, "thirteen members"},
    {"InPlaceTheOldArchiveNotYetRemoved", SYS_unlinkat, "changed"},
};

void PrintTo(const KilledCommitCase& c, std::ostream* os) { *os << c.name; }

class ZipInterruptedWritingKilledCommit : public ::testing::TestWithParam<KilledCommitCase> {};

}  // namespace

TEST_P(ZipInterruptedWritingKilledCommit, WhatAKilledCommitLeavesGoesAtTheNextChange) {
    const KilledCommitCase& c = GetParam();
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string said = testsupport::killAtSyscall(
        c.syscallNumber,
        [&](int, const seccomp_data& call) {
            const char* name = reinterpret_cast<const char*>(call.args[1]);
            return std::string(name).find(".vtmp") != std::string::npos ? testsupport::AtCall::Kill
                                                                        : testsupport::AtCall::GoOn;
        },
        [&] { return changeTheComment(zipPath, "changed") ? 0 : 1; });
    ASSERT_EQ(said.rfind("killed at call", 0), 0u) << said;
    ASSERT_EQ(hiddenNamesIn(dir).size(), 1u) << "the kill left its hidden file";
    {
        ZipArchive r;
        ASSERT_TRUE(r.Open(zipPath, false)) << r.ErrorMessage();
        EXPECT_EQ(r.EntryCount(), kOriginalMembers);
        EXPECT_EQ(r.Comment(), c.comment);
    }
    ASSERT_TRUE(changeTheComment(zipPath, "again"));
    EXPECT_EQ(hiddenNamesIn(dir), std::set<std::string>{}) << "the next change removed it";
    EXPECT_EQ(unzipVerdict(dir, zipPath), "");
}

INSTANTIATE_TEST_SUITE_P(Kills, ZipInterruptedWritingKilledCommit, ::testing::ValuesIn(kKilledCommitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file another program moves onto the archive's name just as the commit
// exchanges the new archive in comes out under the hidden name and is put
// back at once; a kill before it is put back leaves it there, and the next
// change of the archive puts it back at the name before reading it. It is
// the user's: it is never removed nor left hidden, however old it is.
TEST(ZipInterruptedWriting, AFileCaughtByAKilledCommitIsBroughtBack) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string theirs = dir / "theirs";
    writeFile(theirs, "their file");
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, theirs.c_str(), times, 0), 0);
    const std::string said = testsupport::killAtSyscall(
        SYS_renameat2,
        [&](int n, const seccomp_data&) {
            if (n > 1) return testsupport::AtCall::Kill;  // putting it back
            (void)::rename(theirs.c_str(), zipPath.c_str());
            return testsupport::AtCall::GoOn;
        },
        [&] { return changeTheComment(zipPath, "changed") ? 0 : 1; });
    ASSERT_EQ(said, "killed at call 2");
    const std::set<std::string> hidden = hiddenNamesIn(dir);
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_EQ(readFile(dir / *hidden.begin()), "their file");
    ZipArchive next;
    EXPECT_FALSE(next.Open(zipPath, true)) << "their file is no archive";
    EXPECT_EQ(readFile(zipPath), "their file") << "their file is back at its name";
    EXPECT_EQ(hiddenNamesIn(dir), std::set<std::string>{}) << "nothing stays hidden";
}

// Files that only look like our hidden copies are the user's.
TEST(ZipInterruptedWriting, NamesLikeOurHiddenCopiesAreLeftAlone) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string before = readFile(zipPath);
    const std::vector<std::string> theirs = {".x.zip.0123456789abcdef0.tmp", ".x.zip.0.tmp", ".x.zip.notes.tmp"};
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    for (const auto& n : theirs) {
        writeFile(dir / n, before);
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / n).c_str(), times, 0), 0);
    }
    ASSERT_TRUE(changeTheComment(zipPath, "changed"));
    EXPECT_EQ(hiddenNamesIn(dir), std::set<std::string>(theirs.begin(), theirs.end()));
}

// Closing an archive that was not changed writes nothing: same bytes, same
// file, even when the file could not have been replaced.
TEST(ZipInterruptedWriting, ReopeningAndClosingLeavesTheFileAlone) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    const std::string before = readFile(zipPath);
    struct stat was {};
    ASSERT_EQ(::stat(zipPath.c_str(), &was), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    {
        PermissionsBind bind;
        ASSERT_TRUE(bind.active());
        ZipArchive a;
        ASSERT_TRUE(a.Open(zipPath, true));
        EXPECT_TRUE(a.Close()) << a.ErrorMessage();
        // A change can't be made without a working copy beside the archive.
        ZipArchive b;
        ASSERT_TRUE(b.Open(zipPath, true));
        EXPECT_EQ(b.AddItemByStreams(nullptr, 0, nullptr, 0, std::nullopt, "empty", nullptr, std::nullopt), -2);
        EXPECT_NE(b.ErrorMessage().find("it is unchanged"), std::string::npos) << b.ErrorMessage();
        b.Close();
    }
    ::chmod(dir.path().c_str(), 0700);
    struct stat now {};
    ASSERT_EQ(::stat(zipPath.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_TRUE(readFile(zipPath) == before);
}

// A refused save in a folder that cannot be listed does not claim the
// archive left the folder: it says where it cannot look.
TEST(ZipInterruptedWriting, ARefusedSaveInAFolderThatCannotBeListedSaysSo) {
    ScratchFolder dir;
    const std::string zipPath = makeOriginal(dir);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0300), 0);
    std::string said;
    {
        PermissionsBind bind;
        ASSERT_TRUE(bind.active());
        ZipArchive a;
        ASSERT_TRUE(a.Open(zipPath, true)) << a.ErrorMessage();
        ASSERT_TRUE(a.RemoveEntry(1));
        ASSERT_EQ(::rename(zipPath.c_str(), (dir / "y.zip").c_str()), 0);
        EXPECT_FALSE(a.Close());
        said = a.ErrorMessage();
    }
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(said,
              "The archive could not be saved (the archive was moved or deleted meanwhile); the archive as it was "
              "before the changes is no longer at its name, and this folder cannot be listed to find it");
}

// On a USB disk (exFAT through FUSE: no unnamed file, no extended attribute,
// no hard link, no exchange nor conditional rename) a new archive is made
// and an existing one changed, whole, with nothing hidden left; the refusals
// are met on a thread of the test's own, and on a real exFAT mount where the
// machine allows one.
TEST(ZipInterruptedWriting, ArchivesAreMadeAndChangedOnAUsbDisk) {
    const auto makeAndChange = [](const ScratchFolder& dir, std::string& why) {
        const std::string zipPath = makeOriginal(dir);
        ZipArchive a;
        if (!a.Open(zipPath, true) || a.AddItemWithRawPath(dir / "src/m1", "again", 0) != kOriginalMembers + 1 ||
            !a.SetComment("changed") || !a.Close())
            why = a.ErrorMessage();
        return zipPath;
    };
    {
        SCOPED_TRACE("the calls refused");
        ScratchFolder dir;
        std::string why, zipPath;
        ASSERT_TRUE(testsupport::withExfatRefusals([&] { zipPath = makeAndChange(dir, why); }));
        EXPECT_EQ(why, "");
        EXPECT_EQ(ourEntryCount(zipPath, why), kOriginalMembers + 1) << why;
        EXPECT_EQ(hiddenNamesIn(dir), std::set<std::string>{});
        EXPECT_EQ(unzipVerdict(dir, zipPath), "");
    }
    testsupport::ExfatMount disk;
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT mount here: " << disk.why();
    ScratchFolder dir("vantorel", disk.path());
    std::string why;
    const std::string zipPath = makeAndChange(dir, why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(ourEntryCount(zipPath, why), kOriginalMembers + 1) << why;
    EXPECT_EQ(hiddenNamesIn(dir), std::set<std::string>{});
    EXPECT_EQ(unzipVerdict(dir, zipPath), "");
}
