// A writer of a user's file killed at any of its system calls, on every kind
// of file system a user's file lies on: ext4 (exchange, unnamed files,
// extended attributes), one that refuses what exFAT through FUSE refuses (no
// rename flag, no hard link, no unnamed file, no extended attribute), the
// same with hard links allowed (as NFSv3), and a real exFAT disk through
// FUSE. After each kill the name holds the old file or the new one, whole;
// after the next writer, nothing of ours is left and nothing of the user's
// is lost.
#include "platform/system/UniqueFd.h"
#include "platform/writing/NewFile.h"
#include "platform/writing/ReplacingFile.h"
#include "platform/writing/TreeCopier.h"
#include "support/ExfatMount.h"
#include "support/FileSystemRefusals.h"
#include "support/ScratchFolder.h"
#include "support/SyscallKill.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::ReplacingFile;
using platform::UniqueFd;
using RF = platform::ReplacingFile;

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "(none)";
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.insert(e->d_name);
    ::closedir(d);
    return out;
}

// Every name under `dir`, folders walked, as paths from it.
void allNamesUnder(const std::string& dir, const std::string& prefix, std::set<std::string>& out) {
    for (const std::string& n : namesIn(dir)) {
        out.insert(prefix + n);
        struct stat st {};
        if (::lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            allNamesUnder(dir + "/" + n, prefix + n + "/", out);
    }
}

void clear(const std::string& dir) {
    for (const std::string& n : namesIn(dir)) {
        const std::string p = dir + "/" + n;
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            clear(p);
            ::rmdir(p.c_str());
        } else {
            ::unlink(p.c_str());
        }
    }
}

// The kinds of file system a user's file lies on.
enum class Kind { Ext4, ExfatRefusals, NfsLike, Exfat };

const char* nameOf(Kind k) {
    switch (k) {
    case Kind::Ext4: return "ext4";
    case Kind::ExfatRefusals: return "exFAT's refusals";
    case Kind::NfsLike: return "exFAT's refusals with hard links (NFSv3)";
    case Kind::Exfat: return "a real exFAT disk";
    }
    return "";
}

std::vector<testsupport::CallRefusal> refusalsOf(Kind k) {
    std::vector<testsupport::CallRefusal> r;
    if (k != Kind::ExfatRefusals && k != Kind::NfsLike) return r;
    for (const testsupport::CallRefusal& c : testsupport::exfatFuseRefusals())
        if (k == Kind::ExfatRefusals || (c.call != SYS_linkat && c.call != SYS_link)) r.push_back(c);
    return r;
}

// Runs `body` as on the file system of kind `k` (the calls it refuses
// refused), on a thread of its own that keeps every filter of the caller's.
int onKind(Kind k, const std::function<int()>& body) {
    const std::vector<testsupport::CallRefusal> refusals = refusalsOf(k);
    if (refusals.empty()) return body();
    int rc = 99;
    if (!testsupport::withCallsRefused(refusals, [&] { rc = body(); })) return 98;
    return rc;
}

// A folder of each kind, where the machine allows a real exFAT disk.
class Places {
public:
    // Empty, and the test failed, when that kind can't be had here: a run
    // that could not try a real disk must not pass for one that did.
    std::string folderFor(Kind k) {
        if (k != Kind::Exfat) return scratch_.path();
        if (!disk_) disk_ = std::make_unique<testsupport::ExfatMount>();
        if (disk_->mounted()) return disk_->path();
        ADD_FAILURE() << "no exFAT disk here: " << disk_->why();
        return {};
    }

private:
    testsupport::ScratchFolder scratch_{"writer-kills"};
    std::unique_ptr<testsupport::ExfatMount> disk_;
};

// Files of the user's that look like ours: never touched.
const std::vector<std::string> kUsers = {
    ".f.0.tmp", ".f.4.tmp", ".f.undo.tmp", ".f.~0123456789abcdef-01234567.vtmp",
    ".f.~0000000100000002-0000000000000000-0000000000000000-0123456789abcdef.vtmp"};

enum class Commit { Over, Replace, New };

const char* nameOf(Commit c) {
    switch (c) {
    case Commit::Over: return "replacing the file meant";
    case Commit::Replace: return "replacing";
    case Commit::New: return "a new file";
    }
    return "";
}

// One save of "f" in the folder, as each commit makes it.
int save(int folderFd, Commit how, const std::string& bytes) {
    if (how == Commit::New) {
        // As a copy or an extraction makes it, the folder read once first.
        platform::NewFile f(folderFd, "f");
        return f.valid() && ::write(f.fd(), bytes.data(), bytes.size()) == ssize_t(bytes.size()) && f.commit(true)
                   ? 0
                   : 10 + f.error().kernelError();
    }
    const UniqueFd held(::openat(folderFd, "f", O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!held || ::fstat(held.get(), &st) != 0) return 3;
    RF f(folderFd, "f");
    if (!f.write(bytes.data(), bytes.size())) return 4;
    const bool ok = how == Commit::Over ? f.commitOver(st.st_dev, st.st_ino, true) : f.commit(true);
    return ok ? 0 : 10 + f.error().kernelError();
}

const long kCalls[] = {SYS_openat,   SYS_write,      SYS_fsync,    SYS_flock,      SYS_linkat,
                       SYS_renameat, SYS_renameat2,  SYS_unlinkat, SYS_newfstatat, SYS_fstat,
                       SYS_statx,    SYS_getdents64, SYS_close,    SYS_fsetxattr,  SYS_fremovexattr};

const char* callName(long call) {
    switch (call) {
    case SYS_openat: return "openat";
    case SYS_write: return "write";
    case SYS_fsync: return "fsync";
    case SYS_flock: return "flock";
    case SYS_linkat: return "linkat";
    case SYS_renameat: return "renameat";
    case SYS_renameat2: return "renameat2";
    case SYS_unlinkat: return "unlinkat";
    case SYS_newfstatat: return "newfstatat";
    case SYS_fstat: return "fstat";
    case SYS_statx: return "statx";
    case SYS_getdents64: return "getdents64";
    case SYS_close: return "close";
    case SYS_pwrite64: return "pwrite64";
    case SYS_fsetxattr: return "fsetxattr";
    case SYS_fremovexattr: return "fremovexattr";
    }
    return "?";
}

// The writer killed at every one of its system calls, on every kind of file
// system: the name holds the old file or the new, whole; the next writer
// leaves nothing of ours and every file of the user's.
TEST(WriterKills, AtEveryCallTheNameHoldsTheOldFileOrTheNewAndTheNextWriterLeavesNothing) {
    Places places;
    int kills = 0;
    for (Kind kind : {Kind::Ext4, Kind::ExfatRefusals, Kind::NfsLike, Kind::Exfat}) {
        const std::string dir = places.folderFor(kind);
        if (dir.empty()) continue;
        const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder);
        // The user's secret is read before a child is stopped at its calls.
        (void)RF(folder.get(), "warm-up", RF::Mode::NoReplace);
        for (Commit how : {Commit::Over, Commit::Replace, Commit::New}) {
            for (const long call : kCalls) {
                for (int n = 1; n < 64; ++n) {
                    SCOPED_TRACE(std::string(nameOf(kind)) + ", " + nameOf(how) + ", killed at " + callName(call) +
                                 " #" + std::to_string(n));
                    clear(dir);
                    if (how != Commit::New) put(dir + "/f", "old");
                    for (const std::string& u : kUsers) put(dir + "/" + u, "user's");
                    const std::string said = testsupport::killAtSyscall(
                        call,
                        [&](int at, const seccomp_data&) {
                            return at == n ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn;
                        },
                        [&] { return onKind(kind, [&] { return save(folder.get(), how, "new"); }); });
                    if (said.rfind("exited", 0) == 0) {
                        EXPECT_EQ(said, "exited 0");
                        EXPECT_EQ(slurp(dir + "/f"), "new");
                        break;
                    }
                    ASSERT_EQ(said, "killed at call " + std::to_string(n));
                    ++kills;
                    const std::string atName = slurp(dir + "/f");
                    if (how == Commit::New) EXPECT_TRUE(atName == "(none)" || atName == "new") << atName;
                    else
                        EXPECT_TRUE(atName == "old" || atName == "new") << "the name holds: " << atName;
                    // The next writer.
                    const Commit next = atName == "(none)" ? Commit::New : Commit::Replace;
                    EXPECT_EQ(onKind(kind, [&] { return save(folder.get(), next, "next"); }), 0);
                    std::set<std::string> expected(kUsers.begin(), kUsers.end());
                    expected.insert("f");
                    EXPECT_EQ(namesIn(dir), expected);
                    EXPECT_EQ(slurp(dir + "/f"), "next");
                    for (const std::string& u : kUsers) EXPECT_EQ(slurp(dir + "/" + u), "user's") << u;
                }
            }
        }
        clear(dir);
    }
    EXPECT_GT(kills, 100) << "the writer was hardly ever killed: nothing was tried";
}

// Item by item, as a user meets it where the file system can't exchange
// two names: a kill where the older writer had taken the file out of its
// name, then what a user does on finding the name empty (puts a file there,
// or deletes the hidden files), then two more saves: the file was never
// missing, and nothing of ours is left.
TEST(WriterKills, AKilledReplaceNeverLeavesTheNameEmptyWhateverTheUserDoesNext) {
    Places places;
    struct Point {
        long call;
        int n;
    } const points[] = {{SYS_linkat, 2},   {SYS_renameat, 2}, {SYS_renameat2, 3}, {SYS_renameat, 1},
                        {SYS_unlinkat, 1}, {SYS_unlinkat, 2}, {SYS_pwrite64, 1},  {SYS_pwrite64, 2}};
    int kills = 0;
    for (Kind kind : {Kind::ExfatRefusals, Kind::NfsLike, Kind::Exfat}) {
        const std::string dir = places.folderFor(kind);
        if (dir.empty()) continue;
        const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        (void)RF(folder.get(), "warm-up", RF::Mode::NoReplace);
        for (const bool deletesHidden : {false, true}) {
            for (const Point& p : points) {
                SCOPED_TRACE(std::string(nameOf(kind)) + ", killed at " + callName(p.call) + " #" +
                             std::to_string(p.n) + (deletesHidden ? ", hidden files deleted" : ", a file put there"));
                clear(dir);
                put(dir + "/f", "old");
                const std::string said = testsupport::killAtSyscall(
                    p.call,
                    [&](int at, const seccomp_data&) {
                        return at == p.n ? testsupport::AtCall::Kill : testsupport::AtCall::GoOn;
                    },
                    [&] { return onKind(kind, [&] { return save(folder.get(), Commit::Over, "new"); }); });
                if (said.rfind("killed", 0) != 0) continue;  // this writer makes fewer such calls
                ++kills;
                const std::string atName = slurp(dir + "/f");
                EXPECT_TRUE(atName == "old" || atName == "new") << "the name holds: " << atName;
                // The user's action.
                if (deletesHidden) {
                    for (const std::string& n : namesIn(dir))
                        if (n[0] == '.') ::unlink((dir + "/" + n).c_str());
                } else if (atName == "(none)") {
                    put(dir + "/f", "a copy the user put there");
                }
                const std::string before = slurp(dir + "/f");
                EXPECT_EQ(onKind(kind, [&] { return save(folder.get(), Commit::Over, "save 1"); }), 0);
                EXPECT_EQ(onKind(kind, [&] { return save(folder.get(), Commit::Over, "save 2"); }), 0);
                EXPECT_EQ(slurp(dir + "/f"), "save 2");
                EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"}) << "before the saves the name held " << before;
            }
        }
        clear(dir);
    }
    EXPECT_GT(kills, 0) << "the writer was never killed: nothing was tried";
}

// A record an older writer left beside the name and no one holds, empty
// (killed as it was made), or stale, never blocks a later save: it is
// resolved, and the save goes through.
TEST(WriterKills, AnEmptyOrStaleRecordNeverBlocksALaterSave) {
    Places places;
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"zeros", std::string(2048, '\0')},
        {"naming nothing that is there",
         [] {
             std::string r = "vantorel leftovers 1\ntemporary 2e662e302e746d70\naside 2e662e342e746d70\nplaced 1\n";
             r.resize(2048, '\0');
             return r;
         }()},
    };
    for (Kind kind : {Kind::ExfatRefusals, Kind::NfsLike, Kind::Exfat}) {
        const std::string dir = places.folderFor(kind);
        if (dir.empty()) continue;
        const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", a record " + c.what);
            clear(dir);
            put(dir + "/f", "old");
            put(dir + "/.f.undo.tmp", c.bytes);
            for (const char* bytes : {"save 1", "save 2"}) {
                const int rc = onKind(kind, [&] { return save(folder.get(), Commit::Over, bytes); });
                EXPECT_EQ(rc, 0) << (rc > 10 ? platform::SystemError(rc - 10).text() : "");
            }
            EXPECT_EQ(slurp(dir + "/f"), "save 2");
            EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
        }
        clear(dir);
    }
}

// What an older version's writer killed while the file was out of its name
// left: the name empty, the old file and the new hidden, a record saying the
// new one was being placed. The next reader or writer puts the old file back; and
// where the user put a file at the name meanwhile, the old file stays,
// hidden, whatever later saves do: nothing is guessed from a missing file.
TEST(WriterKills, WhatAnOlderVersionLeftIsResolvedWithoutGuessing) {
    testsupport::ScratchFolder scratch{"older-leftovers"};
    const std::string dir = scratch.path();
    const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string record = "vantorel leftovers 1\ntemporary 2e662e302e746d70\naside 2e662e342e746d70\nplaced 1\n";
    record.resize(2048, '\0');
    for (const bool userPutAFile : {false, true}) {
        SCOPED_TRACE(userPutAFile ? "the user put a file at the name" : "the name left empty");
        clear(dir);
        put(dir + "/.f.4.tmp", "old");
        put(dir + "/.f.0.tmp", "new");
        put(dir + "/.f.undo.tmp", record);
        if (userPutAFile) put(dir + "/f", "user's");
        // As the archive is opened, or the list read, before a change.
        onKind(Kind::ExfatRefusals, [&] {
            RF::removeLeftovers(folder.get(), "f");
            return 0;
        });
        for (const char* bytes : {"save 1", "save 2"}) {
            const int rc = onKind(Kind::ExfatRefusals, [&] { return save(folder.get(), Commit::Over, bytes); });
            EXPECT_EQ(rc, 0);
        }
        EXPECT_EQ(slurp(dir + "/f"), "save 2");
        if (userPutAFile) {
            EXPECT_EQ(namesIn(dir), (std::set<std::string>{"f", ".f.4.tmp"}));
            EXPECT_EQ(slurp(dir + "/.f.4.tmp"), "old");
        } else {
            EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
        }
    }
}

// A copy of a folder, killed as it wrote a file inside one of the folders it
// made, leaves that file's temporary where the next copy into the same
// folder finds it: nothing of it stays for good.
TEST(WriterKills, ADuplicateKilledInsideASubfolderLeavesNothingForGood) {
    Places places;
    testsupport::ScratchFolder source{"duplicate-source"};
    ASSERT_EQ(::mkdir((source / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((source / "a/sub").c_str(), 0755), 0);
    put(source / "a/sub/file", "content");
    for (Kind kind : {Kind::ExfatRefusals, Kind::NfsLike, Kind::Exfat}) {
        const std::string dir = places.folderFor(kind);
        if (dir.empty()) continue;
        for (const long call : {long(SYS_write), long(SYS_renameat), long(SYS_linkat), long(SYS_unlinkat)}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", killed at " + callName(call));
            clear(dir);
            const auto nameFor = [](int attempt) { return "a copy " + std::to_string(attempt); };
            const std::string said = testsupport::killAtSyscall(
                call, [&](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
                [&] {
                    return onKind(
                        kind, [&] { return platform::TreeCopier::copy(source / "a", dir, nameFor).copied ? 0 : 1; });
                });
            if (said.rfind("killed", 0) != 0) continue;  // no such call on this file system
            std::set<std::string> left;
            allNamesUnder(dir, "", left);
            ASSERT_TRUE(left.count("a copy 1/sub")) << "not killed inside the subfolder";
            EXPECT_EQ(onKind(kind,
                             [&] {
                                 const auto r = platform::TreeCopier::copy(source / "a", dir, nameFor);
                                 return r.copied && r.name == "a copy 2" ? 0 : 1;
                             }),
                      0);
            std::set<std::string> after;
            allNamesUnder(dir, "", after);
            for (const std::string& n : after) EXPECT_EQ(n.find(".vtmp"), std::string::npos) << "left for good: " << n;
            EXPECT_EQ(slurp(dir + "/a copy 2/sub/file"), "content");
        }
        clear(dir);
    }
}

// A user's copy of a killed writer's leftover, with its attributes, put in
// another folder and left a minute, is the user's file: the next writer into
// that folder never removes it.
TEST(WriterKills, AUsersCopyOfALeftoverInAnotherFolderIsKept) {
    testsupport::ScratchFolder first{"leftover-first"}, second{"leftover-second"};
    const UniqueFd firstFd(::open(first.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd secondFd(::open(second.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    (void)RF(firstFd.get(), "warm-up", RF::Mode::NoReplace);
    for (const Kind kind : {Kind::Ext4, Kind::ExfatRefusals}) {
        SCOPED_TRACE(nameOf(kind));
        clear(first.path());
        clear(second.path());
        // Killed once its temporary has a name, before it takes its own: a
        // copy's file where there are no unnamed files, a replaced file on
        // ext4.
        const std::string said = testsupport::killAtSyscall(
            SYS_renameat, [](int, const seccomp_data&) { return testsupport::AtCall::Kill; },
            [&] {
                return onKind(kind, [&] {
                    if (kind == Kind::Ext4) {
                        RF f(firstFd.get(), "copy1");
                        return f.write("left", 4) && f.commit() ? 0 : 2;
                    }
                    platform::NewFile f(firstFd.get(), "copy1");
                    return ::write(f.fd(), "left", 4) == 4 && f.commit() ? 0 : 2;
                });
            });
        ASSERT_EQ(said.rfind("killed", 0), 0u) << said;
        std::string leftover;
        for (const std::string& n : namesIn(first.path()))
            if (n[0] == '.') leftover = n;
        ASSERT_FALSE(leftover.empty()) << "the kill left nothing to copy";
        // cp --preserve=xattr into the other folder, a minute ago.
        const std::string copy = second / leftover;
        put(copy, slurp(first / leftover));
        char names[1024];
        const ssize_t listed = ::listxattr((first / leftover).c_str(), names, sizeof names);
        for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
            char value[1024];
            const ssize_t v = ::getxattr((first / leftover).c_str(), names + at, value, sizeof value);
            if (v >= 0) ::setxattr(copy.c_str(), names + at, value, static_cast<size_t>(v), 0);
        }
        const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), longAgo, 0), 0);
        EXPECT_EQ(onKind(kind,
                         [&] {
                             platform::NewFile f(secondFd.get(), "copy2");
                             return ::write(f.fd(), "x", 1) == 1 && f.commit() ? 0 : 1;
                         }),
                  0);
        EXPECT_EQ(slurp(copy), "left") << "the user's copy was removed";
        // The leftover itself, in its own folder, goes with the next writer there.
        EXPECT_EQ(onKind(kind,
                         [&] {
                             platform::NewFile f(firstFd.get(), "copy2");
                             return ::write(f.fd(), "x", 1) == 1 && f.commit() ? 0 : 1;
                         }),
                  0);
        EXPECT_EQ(namesIn(first.path()), (std::set<std::string>{"copy2"}));
    }
}

}  // namespace
