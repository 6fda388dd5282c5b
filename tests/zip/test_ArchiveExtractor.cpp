// Whole archives extracted on several threads: the same outcome, entry by
// entry and on disk, as extracting the entries one after the other.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "ArchiveTestSupport.h"
#include "zip/ArchiveExtractor.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"

using namespace ziptest;
using zip::ArchiveExtractor;
using zip::ZipArchive;

namespace {

struct Outcome {
    std::vector<bool> results;
    std::vector<std::string> errors;
};

// The first difference between two snapshots, if any.
std::string difference(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
    for (const auto& [path, what] : want) {
        const auto it = got.find(path);
        if (it == got.end()) return path + " is missing";
        if (it->second != what) return path + " is \"" + it->second + "\", not \"" + what + "\"";
    }
    for (const auto& [path, what] : got)
        if (!want.count(path)) return path + " should not be there";
    return {};
}

Outcome oneAfterTheOther(const std::string& archivePath, const std::string& root) {
    ZipArchive archive;
    Outcome out;
    EXPECT_TRUE(archive.Open(archivePath, false)) << archive.ErrorMessage();
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        const bool ok = e->Extract(e->MakeDestination(root, false));
        out.results.push_back(ok);
        out.errors.push_back(ok ? std::string() : e->ErrorMessage());
    }
    return out;
}

// As above, ending at the first entry that fails.
Outcome oneAfterTheOtherUntilAFailure(const std::string& archivePath, const std::string& root) {
    ZipArchive archive;
    Outcome out;
    EXPECT_TRUE(archive.Open(archivePath, false)) << archive.ErrorMessage();
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        const bool ok = e->Extract(e->MakeDestination(root, false));
        out.results.push_back(ok);
        out.errors.push_back(ok ? std::string() : e->ErrorMessage());
        if (!ok) break;
    }
    return out;
}

Outcome onThreads(const std::string& archivePath, const std::string& root, unsigned threads,
                  ArchiveExtractor::AfterFailure afterFailure = ArchiveExtractor::AfterFailure::GoOn) {
    ZipArchive archive;
    Outcome out;
    EXPECT_TRUE(archive.Open(archivePath, false)) << archive.ErrorMessage();
    ArchiveExtractor extractor(archive, root, threads, afterFailure);
    for (std::int32_t i = 1; i <= extractor.EntryCount(); ++i) {
        std::string message;
        const bool ok = extractor.waitFor(i, message);
        out.results.push_back(ok);
        out.errors.push_back(message);
        if (!ok && afterFailure == ArchiveExtractor::AfterFailure::Stop) break;
    }
    return out;
}

// Everything below `root` that a user could tell apart: kind, bytes, mode,
// the modification time of files (a companion's is when it was written)
// and their Finder information.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> items;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string p = it->path().string();
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0);
        std::string d = (S_ISDIR(st.st_mode)   ? "dir "
                         : S_ISREG(st.st_mode) ? "file "
                                               : "other ") +
                        std::to_string(st.st_mode & 07777);
        if (S_ISREG(st.st_mode)) {
            const std::string bytes = readFile(p);
            const bool companion = it->path().filename().string().rfind("._", 0) == 0;
            d += " " + (companion ? std::string("now") : std::to_string(st.st_mtime)) + " " +
                 std::to_string(bytes.size()) + " bytes of CRC " + std::to_string(crc32Of(bytes)) +
                 (bytes.size() < 100 ? ": " + bytes : std::string());
            char fi[64];
            const ssize_t n = ::lgetxattr(p.c_str(), "user.com.apple.FinderInfo", fi, sizeof fi);
            if (n > 0) d += " finder:" + std::string(fi, static_cast<std::size_t>(n));
        }
        items[p.substr(root.size())] = d;
    }
    return items;
}

std::string noise(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed | 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// Folders and their files, stored and deflated members large and small,
// modes and dates, a companion with a resource fork, names given twice,
// a file where a later entry wants a folder, and names that climb.
Archive mixedArchive() {
    Archive a;
    auto add = [&](Member m, std::uint32_t external, std::uint16_t date) {
        m.external = external;
        m.time = 0x6DAF;
        m.date = date;
        a.members.push_back(std::move(m));
    };
    add(mem("app/", ""), 0x41ED0000u, 0x3A21);
    for (int i = 0; i < 60; ++i) {
        const std::string folder = "app/part" + std::to_string(i % 6) + "/";
        std::string text;
        for (int l = 0; l < 40 + i * 97; ++l) text += "line " + std::to_string(l * i) + " of file\n";
        add(mem(folder + "t" + std::to_string(i) + ".txt", text, i % 3 ? 8 : 0), 0x81A40000u, 0x3A21 + i);
        add(mem(folder + "b" + std::to_string(i), noise(1000 + 7919 * i, i), i % 2 ? 8 : 0), 0x81ED0000u, 0x3A21);
    }
    add(mem("app/big.bin", noise(3 << 20, 99) + std::string(1 << 20, 'z'), 8), 0x81A40000u, 0x3A22);
    add(mem("app/doc.txt", "owner data"), 0x81A40000u, 0x3A21);
    add(mem("__MACOSX/app/._doc.txt", appleDouble("RESOURCE FORK"), 8), 0, 0x3A21);
    a.members.back().centralExtra = unixExtra(1000000000, 1000000000);
    for (int i = 0; i < 12; ++i) add(mem("app/twice.txt", "version " + std::to_string(i), i % 2 ? 8 : 0), 0, 0x3A21);
    add(mem("clash", "a file first"), 0, 0x3A21);
    add(mem("clash/inside.txt", "then a folder is wanted"), 0, 0x3A21);
    add(mem("../up.txt", "stays in"), 0, 0x3A21);
    add(mem("app/part1/../again.txt", "through a climb"), 0, 0x3A21);
    add(mem("app/part2/late.txt", "after the climb"), 0, 0x3A21);
    return a;
}

}  // namespace

TEST(ArchiveExtractor, GivesWhatExtractingOneAfterTheOtherGives) {
    ScratchFolder dir;
    writeFile(dir / "mixed.zip", mixedArchive().build());
    const std::string serialRoot = dir / "serial";
    const Outcome serial = oneAfterTheOther(dir / "mixed.zip", serialRoot);
    const auto expected = snapshot(serialRoot);
    ASSERT_TRUE(expected.count("/app/._doc.txt")) << "the companion is written";
    ASSERT_NE(expected.at("/app/twice.txt").find(": version 11"), std::string::npos) << "the last one stays";
    ASSERT_FALSE(serial.results.at(serial.results.size() - 4)) << "a file stands where a folder is wanted";
    // Several rounds and thread counts, as an ordering fault shows only now and then.
    int round = 0;
    for (const unsigned threads : {1u, 2u, 4u, 8u, 8u, 8u}) {
        SCOPED_TRACE(threads);
        const std::string root = dir / ("round" + std::to_string(++round));
        const Outcome parallel = onThreads(dir / "mixed.zip", root, threads);
        EXPECT_EQ(parallel.results, serial.results);
        EXPECT_EQ(parallel.errors, serial.errors);
        EXPECT_EQ(difference(snapshot(root), expected), "");
    }
}

TEST(ArchiveExtractor, AFailedMemberIsToldWithItsMessage) {
    Archive a;
    for (int i = 0; i < 40; ++i) a.members.push_back(mem("f" + std::to_string(i), noise(5000 + i, i), 8));
    a.members[25].crc = 0x12345678;
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    {
        ArchiveExtractor extractor(archive, dir / "out", 4);
        EXPECT_EQ(extractor.Run(), 26);
        std::string message;
        EXPECT_FALSE(extractor.waitFor(26, message));
        EXPECT_EQ(message, "An error -3 occured while deflation");
        for (std::int32_t i = 1; i <= 25; ++i) EXPECT_TRUE(extractor.waitFor(i, message)) << i;
    }
    for (int i = 0; i < 25; ++i) EXPECT_EQ(readFile(dir / ("out/f" + std::to_string(i))), a.members[i].data) << i;
    EXPECT_FALSE(exists(dir / "out/f25"));
    // Nothing but finished files: no temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(ArchiveExtractor, NothingIsWrittenOutsideTheRoot) {
    ScratchFolder dir;
    const std::string root = dir / "root";
    const std::string outside = dir / "outside";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    // A link planted in the root, pointing out of it.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/target").c_str(), (root + "/filelink").c_str()), 0);
    Archive a;
    for (const char* name :
         {"../escape.txt", "a/../../b.txt", "/abs.txt", "link/x.txt", "link/sub/y.txt", "filelink", "ok/fine.txt"})
        a.members.push_back(mem(name, std::string("bytes of ") + name, 8));
    writeFile(dir / "x.zip", a.build());

    const Outcome serial = oneAfterTheOther(dir / "x.zip", root);
    const auto expected = snapshot(root);
    ASSERT_EQ(::unlink((root + "/filelink").c_str()), 0);
    std::filesystem::remove_all(root);
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/target").c_str(), (root + "/filelink").c_str()), 0);

    const Outcome parallel = onThreads(dir / "x.zip", root, 4);
    EXPECT_EQ(parallel.results, serial.results);
    EXPECT_EQ(parallel.errors, serial.errors);
    EXPECT_EQ(difference(snapshot(root), expected), "");
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing reached the linked folder";
    EXPECT_FALSE(exists(dir / "escape.txt"));
    EXPECT_FALSE(exists(dir / "b.txt"));
    EXPECT_EQ(readFile(root + "/escape.txt"), "bytes of ../escape.txt");
    EXPECT_EQ(readFile(root + "/ok/fine.txt"), "bytes of ok/fine.txt");
}

// Two members whose Macintosh names are the same: extracted in order, the
// second finds the first's name taken and keeps its own; on threads the
// second must not take the name before the first has written it.
TEST(ArchiveExtractor, MembersEndingUnderOneMacintoshNameKeepTheArchiveOrder) {
    const std::string macName = zip::ZipExtraField::makeMacRecord("TEXT", "ttxt", "Read\\Me");
    for (const bool backslashFirst : {true, false}) {
        SCOPED_TRACE(backslashFirst);
        Archive a;
        // The first one is slow to write, so the second is ready long before.
        Member first = mem(backslashFirst ? "Read\\Me" : "Read-Me", noise(3 << 20, 7), 8);
        Member second = mem(backslashFirst ? "Read-Me" : "Read\\Me", "the second member", 0);
        first.centralExtra = second.centralExtra = macName;
        first.time = second.time = 0x6DAF;  // dated, so the files' times are the archive's
        first.date = second.date = 0x3A21;
        a.members.push_back(first);
        a.members.push_back(second);
        ScratchFolder dir;
        writeFile(dir / "x.zip", a.build());
        const Outcome serial = oneAfterTheOther(dir / "x.zip", dir / "serial");
        const auto expected = snapshot(dir / "serial");
        ASSERT_EQ(expected.size(), backslashFirst ? 2u : 1u) << "the case is the one meant";
        for (int round = 0; round < 20; ++round) {
            const std::string root = dir / ("round" + std::to_string(round));
            const Outcome parallel = onThreads(dir / "x.zip", root, 4);
            EXPECT_EQ(parallel.results, serial.results);
            ASSERT_EQ(difference(snapshot(root), expected), "") << "round " << round;
        }
    }
}

// Case-insensitive destinations: two names differing in case only are one
// name there, so they must never be written at once.
TEST(ArchiveExtractor, NamesDifferingInCaseWaitForEachOther) {
    Archive a;
    a.members.push_back(mem("Notes.TXT", noise(3 << 20, 3), 8));
    a.members.push_back(mem("notes.txt", "second", 0));
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    ArchiveExtractor extractor(archive, dir / "out", 4);
    std::string message;
    ASSERT_TRUE(extractor.waitFor(2, message)) << message;
    // The second was not written before the first was done with.
    ASSERT_TRUE(extractor.waitFor(1, message)) << message;
    EXPECT_LE(std::filesystem::last_write_time(dir / "out/Notes.TXT"),
              std::filesystem::last_write_time(dir / "out/notes.txt"));
}

// Entries decoded ahead hold descriptors until their turn: behind a large
// first member, many files of read-only modes (which keep one more) must
// not run a process with a low descriptor limit out of them.
TEST(ArchiveExtractor, DecodingAheadStaysWithinTheDescriptorLimit) {
    Archive a;
    a.members.push_back(mem("big.bin", noise(24 << 20, 5), 8));
    for (int i = 0; i < 600; ++i) {
        a.members.push_back(mem("d/f" + std::to_string(i), "read only " + std::to_string(i)));
        a.members.back().external = 0x81240000u;  // -r--r--r--
    }
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit low {
            256, 256
        };
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(3);
        ZipArchive archive;
        if (!archive.Open(dir / "x.zip", false)) ::_exit(4);
        ArchiveExtractor extractor(archive, dir / "out", 8);
        ::_exit(extractor.Run() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an entry failed for want of descriptors";
    EXPECT_EQ(readFile(dir / "out/d/f599"), "read only 599");
}

// A failing first member: extracted in order nothing after it is written,
// and on threads neither files, folders nor companions may be left of the
// members after it, whichever run it is.
TEST(ArchiveExtractor, AfterAFailedMemberNothingLaterIsLeft) {
    Archive a;
    a.members.push_back(mem("first.bin", noise(200000, 1), 8));
    a.members.back().crc = 0x12345678;
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "d" + std::to_string(i / 30) + "/";
        if (i % 30 == 0) a.members.push_back(mem(folder, ""));
        a.members.push_back(mem(folder + "f" + std::to_string(i), noise(3000 + 13 * i, i + 2), i % 2 ? 8 : 0));
    }
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    const Outcome serial = oneAfterTheOtherUntilAFailure(dir / "x.zip", dir / "serial");
    const auto expected = snapshot(dir / "serial");
    ASSERT_EQ(serial.results, std::vector<bool>{false});
    for (int round = 0; round < 8; ++round) {
        const std::string root = dir / ("round" + std::to_string(round));
        const Outcome parallel = onThreads(dir / "x.zip", root, 8, ArchiveExtractor::AfterFailure::Stop);
        EXPECT_EQ(parallel.results, serial.results);
        EXPECT_EQ(parallel.errors, serial.errors);
        ASSERT_EQ(difference(snapshot(root), expected), "") << "round " << round;
    }
}
