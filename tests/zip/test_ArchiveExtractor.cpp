// Whole archives extracted on several threads: the same outcome, entry by
// entry and on disk, as extracting the entries one after the other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "ArchiveTestSupport.h"
#include "support/ScrambledBytes.h"
#include "zip/ArchiveExtractor.h"
#include "zip/DestinationNameKey.h"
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

// Each entry extracted in turn on this thread, what the extractor's workers
// are held to; with `afterFailure` Stop, ending at the first entry that fails.
Outcome oneAfterTheOther(const std::string& archivePath, const std::string& root,
                         ArchiveExtractor::AfterFailure afterFailure = ArchiveExtractor::AfterFailure::GoOn) {
    ZipArchive archive;
    Outcome out;
    EXPECT_TRUE(archive.Open(archivePath, false)) << archive.ErrorMessage();
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        const bool ok = e->Extract(e->MakeDestination(root, false));
        out.results.push_back(ok);
        out.errors.push_back(ok ? std::string() : e->ErrorMessage());
        if (!ok && afterFailure == ArchiveExtractor::AfterFailure::Stop) break;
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

// When the tests began: every file they extract is written after it.
const std::time_t kStarted = std::time(nullptr);

// A file's modification time as two extractions of one archive must agree
// on it: the member's date when it has one (or a date the file took from
// anywhere else), "written now" when it bears the moment it was written, as
// an undated member's file and a companion do; two extractions need not
// write in the same second. The second before the tests began is counted
// as now, since a file system's clock may run a little behind.
std::string modificationTime(std::time_t t) { return t >= kStarted - 1 ? "written now" : std::to_string(t); }

// Everything below `root` that a user could tell apart: kind, bytes, mode,
// the modification time of files and their Finder information.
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
            d += " " + modificationTime(st.st_mtime) + " " + std::to_string(bytes.size()) + " bytes of CRC " +
                 std::to_string(crc32Of(bytes)) + (bytes.size() < 100 ? ": " + bytes : std::string());
            char fi[64];
            const ssize_t n = ::lgetxattr(p.c_str(), "user.com.apple.FinderInfo", fi, sizeof fi);
            if (n > 0) d += " finder:" + std::string(fi, static_cast<std::size_t>(n));
        }
        items[p.substr(root.size())] = d;
    }
    return items;
}

std::string noise(std::size_t size, std::uint32_t seed) { return testsupport::scrambledBytes(size, seed | 1); }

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
// name there (final sigma and sigma too), so they must never be written at
// once.
namespace {

struct CaseNames {
    const char* name;
    std::string first, second;
};

const CaseNames kCaseNames[] = {{"LatinLetters", "Notes.TXT", "notes.txt"},
                                {"FinalSigmaAndSigma", "a\u03C2", "a\u03C3"}};

void PrintTo(const CaseNames& c, std::ostream* os) { *os << c.name; }

class ArchiveExtractorCaseNames : public ::testing::TestWithParam<CaseNames> {};

}  // namespace

TEST_P(ArchiveExtractorCaseNames, NamesDifferingInCaseWaitForEachOther) {
    const std::string& first = GetParam().first;
    const std::string& second = GetParam().second;
    Archive a;
    a.members.push_back(mem(first, noise(3 << 20, 3), 8));
    a.members.push_back(mem(second, "second", 0));
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(dir / "x.zip", false));
    ArchiveExtractor extractor(archive, dir / "out", 4);
    std::string message;
    ASSERT_TRUE(extractor.waitFor(2, message)) << message;
    // The second was not written before the first was done with.
    ASSERT_TRUE(extractor.waitFor(1, message)) << message;
    EXPECT_LE(std::filesystem::last_write_time(dir / ("out/" + first)),
              std::filesystem::last_write_time(dir / ("out/" + second)));
}

INSTANTIATE_TEST_SUITE_P(Names, ArchiveExtractorCaseNames, ::testing::ValuesIn(kCaseNames),
                         [](const auto& info) { return std::string(info.param.name); });

// What one run in a child process with few descriptors gave: the first
// entry that failed ("0" when none did) and its message, one after the other
// and on threads.
struct LowOnDescriptors {
    std::string oneAfterTheOther;
    std::string onThreads;
};

// Runs both extractions in a child whose descriptor limit is `limit` with
// `alreadyOpen` descriptors held by the rest of the process, and
// `openedLater` more opened by it once the extractor on threads has planned
// how far ahead to decode.
LowOnDescriptors extractLowOnDescriptors(const std::string& archivePath, const std::string& serialRoot,
                                         const std::string& threadsRoot, rlim_t limit, int alreadyOpen,
                                         int openedLater) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        const struct rlimit low { limit, limit };
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(3);
        for (int i = 0; i < alreadyOpen; ++i)
            if (::open("/dev/null", O_RDONLY) < 0) ::_exit(4);  // held until the child ends
        auto firstFailure = [](const Outcome& o) {
            for (std::size_t i = 0; i < o.results.size(); ++i)
                if (!o.results[i]) return std::to_string(i + 1) + " " + o.errors[i];
            return std::string("0");
        };
        ZipArchive archive;
        if (!archive.Open(archivePath, false)) ::_exit(6);
        ArchiveExtractor extractor(archive, threadsRoot, 8);  // plans now, starts at the first wait
        for (int i = 0; i < openedLater; ++i)
            if (::open("/dev/null", O_RDONLY) < 0) ::_exit(4);
        std::string report = firstFailure(oneAfterTheOther(archivePath, serialRoot)) + "\n";
        Outcome parallel;
        for (std::int32_t i = 1; i <= extractor.EntryCount(); ++i) {
            std::string message;
            parallel.results.push_back(extractor.waitFor(i, message));
            parallel.errors.push_back(message);
        }
        report += firstFailure(parallel) + "\n";
        const bool sent = ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 5);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    const std::size_t line = report.find('\n');
    if (line == std::string::npos) return {report, ""};
    return {report.substr(0, line), report.substr(line + 1, report.size() - line - 2)};
}

// Destinations that compare names without case (exFAT, FAT, a case-folding
// folder) fold each letter through its capital: final sigma and sigma, long
// s and s, the micro sign and mu are one name there, so the keys of names
// that may meet on disk must be one key too.
TEST(DestinationNameKey, NamesAFoldingDestinationTakesAsOneShareAKey) {
    const std::vector<std::vector<std::string>> oneName = {
        {"Notes.TXT", "notes.txt", "NOTES.txt"},
        {"a\u03C2", "a\u03C3", "A\u03A3"},  // final sigma, sigma, capital sigma
        {"\u017Fun", "sun", "SUN"},         // long s
        {"\u00B5", "\u03BC", "\u039C"},     // micro sign, mu, capital mu
        {"\u03D0", "\u03B2", "\u0392"},     // curled beta
        {"\u03D1", "\u03B8", "\u0398"},     // theta symbol
        {"\u1E9B", "\u1E61", "\u1E60"},     // long s with a dot
        {"\u01C4", "\u01C5", "\u01C6"},     // DZ with caron, title case
        {"\u212A", "k", "K"},               // Kelvin sign
        {"Read\\Me", "Read-Me"},            // "\\" written as "-"
    };
    for (const auto& names : oneName)
        for (const std::string& name : names)
            EXPECT_EQ(zip::DestinationNameKey::of(name), zip::DestinationNameKey::of(names.front()))
                << name << " and " << names.front();
    // Names no destination takes as one keep keys of their own.
    // Overlong forms are no characters: "\xC0\xAF" is not "/" ("a\xC0\xAF\x62"
    // is no "a/b") nor "\xC1\x81" an "A".
    const std::vector<std::string> apart = {
        "a",    "b",    "a\u03C3\u03C3", "\u00DF",        "ss",       "e\u0301",     "\u00E9",
        "\xFF", "\xC3", "a/b",           "a\xC0\xAF\x62", "\xC1\x81", "\xE0\x81\x81"};
    for (std::size_t i = 0; i < apart.size(); ++i)
        for (std::size_t j = i + 1; j < apart.size(); ++j)
            EXPECT_NE(zip::DestinationNameKey::of(apart[i]), zip::DestinationNameKey::of(apart[j]))
                << apart[i] << " and " << apart[j];
}

// Entries decoded ahead hold descriptors until their turn: behind a large
// first member, many files of read-only modes (which keep one more) must
// not run the process out of them where extracting one after the other does
// not, whatever the rest of the process already holds.
TEST(ArchiveExtractor, DecodingAheadStaysWithinTheDescriptorsLeft) {
    Archive a;
    a.members.push_back(mem("big.bin", noise(24 << 20, 5), 8));
    for (int i = 0; i < 600; ++i) {
        a.members.push_back(mem("d/f" + std::to_string(i), "read only " + std::to_string(i)));
        a.members.back().external = 0x81240000u;  // -r--r--r--
    }
    ScratchFolder dir;
    writeFile(dir / "x.zip", a.build());
    struct Case {
        rlim_t limit;
        int alreadyOpen, openedLater;
    };
    // The last: the extractor planned with room that was taken before it
    // started, so its decoding ahead runs out and must recover.
    for (const Case c : {Case{256, 0, 0}, Case{1024, 500, 0}, Case{1024, 900, 0}, Case{1024, 0, 900}}) {
        [&] {
            const std::string name = std::to_string(c.alreadyOpen) + "+" + std::to_string(c.openedLater);
            SCOPED_TRACE(name + " open of " + std::to_string(c.limit));
            const std::string serial = dir / ("serial" + name);
            const std::string threads = dir / ("threads" + name);
            const LowOnDescriptors got =
                extractLowOnDescriptors(dir / "x.zip", serial, threads, c.limit, c.alreadyOpen, c.openedLater);
            ASSERT_EQ(got.oneAfterTheOther, "0") << "the case is the one meant: one after the other succeeds";
            EXPECT_EQ(got.onThreads, got.oneAfterTheOther);
            EXPECT_EQ(difference(snapshot(threads), snapshot(serial)), "");
            EXPECT_EQ(readFile(threads + "/d/f599"), "read only 599");
        }();
    }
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
    const Outcome serial = oneAfterTheOther(dir / "x.zip", dir / "serial", ArchiveExtractor::AfterFailure::Stop);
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
