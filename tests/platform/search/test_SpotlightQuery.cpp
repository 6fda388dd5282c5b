/*
 * Tests SpotlightQuery end to end over real files. A fixture fills a scratch folder, runs a query
 * text over the scope's roots, and compares the found paths in the order Count and Item give them.
 * Search covers names, invisibility, links, size, content, types, creators, grouping, errors and
 * overlapping roots, and drives SearchWalk directly with several thread counts and descriptor
 * bounds. DateSearch fixes the clock, the week's first day and the time zone, so each date keyword
 * falls on a known boundary. The last test checks the default roots built from a mount table.
 */
#include "platform/search/SpotlightQuery.h"

#include "platform/identity/VolumeList.h"
#include "platform/search/ContentTypes.h"
#include "platform/search/QueryParser.h"
#include "platform/search/SearchWalk.h"
#include "support/CoreTestSupport.h"
#include "support/ZoneGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using platform::SpotlightException;
using platform::SpotlightQuery;

// Seconds since the epoch of a UTC date and time.
std::int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    // timegm reads the fields as UTC, so the result does not depend on the zone the test runs in.
    // For example, utc(2008, 5, 14) is midnight UTC on that day.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&tm));
}

void setTimes(const std::string& path, std::int64_t modified, std::int64_t used) {
    // utimensat takes the access time first and the modification time second, so used sets atime
    // and modified sets mtime. AT_SYMLINK_NOFOLLOW sets a link's own times.
    struct timespec ts[2] = {{static_cast<time_t>(used), 0}, {static_cast<time_t>(modified), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A small home folder with every kind of item the criteria tell apart.
class Search : public ::testing::Test {
protected:
    // One of each item the criteria tell apart: text files named in both cases, a file and a
    // folder both ending .app, a PDF naming a creator, a 5000-byte binary, a dot-file, a file
    // listed in sub/.hidden, a dot-folder, a link and a FIFO. The tests below treat sub/listed.txt
    // as invisible because sub/.hidden lists it.
    void SetUp() override {
        const std::string& r = dir.path();
        ASSERT_TRUE(coretest::writeFile(r + "/Notes.txt", "Meeting notes: the invoice is paid."));
        ASSERT_TRUE(coretest::writeFile(r + "/report final.TXT", "x"));
        ASSERT_TRUE(coretest::writeFile(r + "/Tool.app", "#!/bin/sh\n"));
        ASSERT_EQ(::mkdir((r + "/Mail.app").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((r + "/sub").c_str(), 0755), 0);
        ASSERT_TRUE(coretest::writeFile(r + "/sub/Report.pdf",
                                        "%PDF-1.4\n1 0 obj << /Producer (Quartz) /Creator (Preview) >> endobj\n"));
        ASSERT_TRUE(coretest::writeFile(r + "/sub/big.bin", std::string(5000, '\0')));
        ASSERT_TRUE(coretest::writeFile(r + "/sub/.secret.txt", "invoice"));
        ASSERT_TRUE(coretest::writeFile(r + "/sub/listed.txt", "invoice"));
        ASSERT_TRUE(coretest::writeFile(r + "/sub/.hidden", "listed.txt\n"));
        ASSERT_EQ(::mkdir((r + "/sub/deeper").c_str(), 0755), 0);
        ASSERT_TRUE(coretest::writeFile(r + "/sub/deeper/invoices.txt", "invoices only"));
        ASSERT_EQ(::mkdir((r + "/.dotdir").c_str(), 0755), 0);
        ASSERT_TRUE(coretest::writeFile(r + "/.dotdir/inner.txt", "invoice"));
        // The link's target is relative, so it resolves to sub inside the scratch folder.
        ASSERT_EQ(::symlink("sub", (r + "/link").c_str()), 0);
        ASSERT_EQ(::mkfifo((r + "/fifo").c_str(), 0644), 0);
    }

    // A scope with no roots gets the scratch folder. Each path is cut after that folder and its
    // slash, so results read like "sub/big.bin".
    std::vector<std::string> find(const std::string& text, SpotlightQuery::Scope scope = {}) {
        SpotlightQuery q(text);
        if (scope.roots.empty()) scope.roots = {dir.path()};
        q.scope = scope;
        q.Run();
        std::vector<std::string> out;
        for (int i = 0; i < q.Count(); ++i) {
            const std::string p = q.Item(i).path();
            out.push_back(p.substr(dir.path().size() + 1));
        }
        return out;
    }

    testsupport::ScratchFolder dir;
};

using Paths = std::vector<std::string>;

TEST_F(Search, VisibleItemsOnlyUnlessTheQueryNamesInvisibility) {
    const std::string names = R"~(kMDItemDisplayName="*.txt"c)~";
    EXPECT_EQ(find(names), (Paths{"Notes.txt", "report final.TXT", "sub/deeper/invoices.txt"}));
    // With the invisibility criterion, only invisible items match: the dot-file and the listed
    // file. inner.txt is not invisible by its own name, so it does not match.
    EXPECT_EQ(find("(" + names + R"~() && kMDItemFSInvisible="1")~"), (Paths{"sub/.secret.txt", "sub/listed.txt"}));
    // Because this query names invisibility, .dotdir is entered. Its inner.txt now matches the
    // first, visible branch, which the plain name query above never reached.
    EXPECT_EQ(find("(" + names + ") || ((" + names + R"~() && kMDItemFSInvisible="1"))~"),
              (Paths{".dotdir/inner.txt", "Notes.txt", "report final.TXT", "sub/.secret.txt", "sub/deeper/invoices.txt",
                     "sub/listed.txt"}));
    // Invisible folders and the .hidden list file itself match too.
    EXPECT_EQ(find(R"~(kMDItemDisplayName="*" && kMDItemFSInvisible="1")~"),
              (Paths{".dotdir", "sub/.hidden", "sub/.secret.txt", "sub/listed.txt"}));
}

TEST_F(Search, LinksAreReportedButNeverFollowed) {
    EXPECT_EQ(find(R"~(kMDItemDisplayName="Report.pdf")~"), (Paths{"sub/Report.pdf"}));
    // The link is found by its own name, and Report.pdf appears only once, never again under
    // link/.
    EXPECT_EQ(find(R"~(kMDItemDisplayName="link")~"), (Paths{"link"}));
}

TEST_F(Search, SizeMatchesFilesOnly) {
    EXPECT_EQ(find(R"~(kMDItemFSSize>"1000")~"), (Paths{"sub/big.bin"}));
    EXPECT_EQ(find(R"~(kMDItemFSSize="5000")~"), (Paths{"sub/big.bin"}));
    // Folders have a size on disk (4096 on most file systems): never a match.
    const Paths small = find(R"~(kMDItemFSSize<"100000")~");
    // Only regular files have a size here: the folders, the link and the FIFO are all absent.
    // Finds come in tree order with names compared regardless of case, so Notes comes before
    // report, then sub, then Tool, and sub/deeper's contents come before sub/Report.pdf.
    EXPECT_EQ(small, (Paths{"Notes.txt", "report final.TXT", "sub/big.bin", "sub/deeper/invoices.txt", "sub/Report.pdf",
                            "Tool.app"}));
}

TEST_F(Search, ContentIsSearchedByWordsInTextFilesOnly) {
    EXPECT_EQ(find(R"~(kMDItemTextContent="invoice")~"), (Paths{"Notes.txt"}));
    EXPECT_EQ(find(R"~(kMDItemTextContent="INVOICE"c)~"), (Paths{"Notes.txt"}));
    // Without c, the word comparison keeps case, so the upper-case word finds nothing.
    EXPECT_EQ(find(R"~(kMDItemTextContent="INVOICE")~"), Paths{});
    // A trailing star matches words that begin with invoice, which reaches "invoices" in the
    // deeper file. The invisible files holding the word stay out.
    EXPECT_EQ(find(R"~(kMDItemTextContent="invoice*")~"), (Paths{"Notes.txt", "sub/deeper/invoices.txt"}));
    EXPECT_EQ(find(R"~(kMDItemTextContent="Quartz")~"), Paths{}) << "a PDF is not text";
}

TEST_F(Search, ContentTypesAndCreators) {
    EXPECT_EQ(find(R"~(kMDItemContentType="com.adobe.pdf")~"), (Paths{"sub/Report.pdf"}));
    // Only the folder Mail.app is a bundle; the file Tool.app is not.
    EXPECT_EQ(find(R"~(kMDItemContentType="com.apple.application-bundle")~"), (Paths{"Mail.app"}));
    // Mail.app has the bundle type, not the folder type, and .dotdir is skipped as invisible.
    EXPECT_EQ(find(R"~(kMDItemContentType="public.folder")~"), (Paths{"sub", "sub/deeper"}));
    EXPECT_EQ(find(R"~(kMDItemContentType="public.plain-text" && kMDItemDisplayName="N*")~"), (Paths{"Notes.txt"}));
    EXPECT_EQ(find(R"~(kMDItemContentType="public.symlink")~"), (Paths{"link"}));
    EXPECT_EQ(find(R"~(kMDItemCreator="Preview")~"), (Paths{"sub/Report.pdf"}));
    EXPECT_EQ(find(R"~(kMDItemCreator="prev*"c)~"), (Paths{"sub/Report.pdf"}));
    EXPECT_EQ(find(R"~(kMDItemCreator!="Word")~"), (Paths{"sub/Report.pdf"}))
        << "a document that names no creator answers no creator question";
}

TEST_F(Search, AndBindsTighterThanOrOverTheTree) {
    // This reads as Notes.txt || (big.bin && size), so the small Notes.txt is still found. With
    // the parentheses below, the size test applies to both names.
    EXPECT_EQ(find(R"~(kMDItemDisplayName="Notes.txt" || kMDItemDisplayName="big.bin" && kMDItemFSSize>"1000")~"),
              (Paths{"Notes.txt", "sub/big.bin"}));
    EXPECT_EQ(find(R"~((kMDItemDisplayName="Notes.txt" || kMDItemDisplayName="big.bin") && kMDItemFSSize>"1000")~"),
              (Paths{"sub/big.bin"}));
}

TEST_F(Search, RefusedTextAndEmptyTextRaise) {
    SpotlightQuery q(R"~((kMDItemDisplayName="a")~");
    q.scope.roots = {dir.path()};
    try {
        // The parser's refusal reaches the caller of Run as a SpotlightException carrying the
        // parser's message, and the query then holds no items.
        q.Run();
        FAIL() << "an unbalanced text ran";
    } catch (const SpotlightException& e) {
        EXPECT_STREQ(e.what(), "The parentheses do not match: a \"(\" is never closed.");
    }
    EXPECT_EQ(q.Count(), 0);
    SpotlightQuery empty;
    // A query made without any text also throws when run.
    EXPECT_THROW(empty.Run(), SpotlightException);
}

TEST_F(Search, ItemsPastTheEndAreNull) {
    SpotlightQuery q(R"~(kMDItemDisplayName="Notes.txt")~");
    q.scope.roots = {dir.path()};
    q.Run();
    ASSERT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Item(0).File().path(), dir.path() + "/Notes.txt");
    EXPECT_FALSE(q.Item(0).isDirectory());
    // Indexes past either end give an item whose File is null, rather than failing.
    EXPECT_TRUE(q.Item(1).File().isNull());
    EXPECT_TRUE(q.Item(-1).File().isNull());
}

TEST_F(Search, EveryThreadCountAndDescriptorBoundFindsTheSame) {
    // A chain deeper than the descriptor bound: folders past it are reopened
    // from the root, component by component.
    std::string deep = dir.path();
    // Forty nested folders, d0 to d39, hold a second Notes.txt far below the root's.
    for (int i = 0; i < 40; ++i) {
        deep += "/d" + std::to_string(i);
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_TRUE(coretest::writeFile(deep + "/Notes.txt", "deep"));
    const auto parsed = platform::QueryParser::parse(R"~(kMDItemDisplayName="notes*"c)~");
    std::vector<std::string> first;
    for (unsigned threads : {1u, 3u, 8u}) {
        // Each thread count is tried with each of the bounds 0, 1 and 256. Every run must give the
        // same two paths, in the same order, as the first run.
        for (int bound : {0, 1, 256}) {
            platform::SearchWalkOptions o;
            o.roots = {dir.path()};
            o.threads = threads;
            o.maxOpenFolders = bound;
            std::vector<std::string> paths;
            const platform::SearchResults found = platform::SearchWalk::run(parsed, o);
            for (size_t i = 0; i < found.size(); ++i) paths.push_back(found.path(i));
            ASSERT_EQ(paths.size(), 2u) << threads << " threads, bound " << bound;
            if (first.empty()) first = paths;
            EXPECT_EQ(paths, first);
        }
    }
    EXPECT_EQ(first[0], deep + "/Notes.txt") << "\"d0\" sorts before \"Notes.txt\"";
}

TEST_F(Search, OverlappingRootsReportEachItemOnce) {
    SpotlightQuery::Scope scope;
    // The roots overlap: sub lies inside the first, and the last differs only by a trailing slash.
    // big.bin must still be reported once.
    scope.roots = {dir.path(), dir.path() + "/sub", dir.path() + "/"};
    EXPECT_EQ(find(R"~(kMDItemDisplayName="big.bin")~", scope), (Paths{"sub/big.bin"}));
}

class DateSearch : public ::testing::Test {
protected:
    // Each time sits on or just beside a boundary that a keyword reaches in mid-May 2008: the last
    // second of Sunday 11 May, midnight on Monday 12, noon on the 13th, midnight on Wednesday 14,
    // the last second of April, and the last second of 2007.
    void SetUp() override {
        add("sun.txt", utc(2008, 5, 11, 23, 59, 59));
        add("mon.txt", utc(2008, 5, 12));
        add("tue.txt", utc(2008, 5, 13, 12));
        add("today.txt", utc(2008, 5, 14));
        add("april.txt", utc(2008, 4, 30, 23, 59, 59));
        add("lastyear.txt", utc(2007, 12, 31, 23, 59, 59));
    }
    void add(const std::string& name, std::int64_t when) {
        ASSERT_TRUE(coretest::writeFile(dir / name, "x"));
        // Used a day after it was changed, so the two dates tell apart.
        setTimes(dir / name, when, when + 86400);
    }
    // firstDay goes to scope.firstDayOfWeek. The week tests show 1 starting the week on Monday and
    // 7 on Sunday.
    std::vector<std::string> find(const std::string& text, int firstDay = 1) {
        SpotlightQuery q(text);
        q.scope.roots = {dir.path()};
        // Wednesday 14 May 2008, mid-afternoon.
        q.scope.clock = [] { return system_clock::time_point(seconds(utc(2008, 5, 14, 15))); };
        q.scope.firstDayOfWeek = firstDay;
        q.Run();
        std::vector<std::string> out;
        for (int i = 0; i < q.Count(); ++i) out.push_back(q.Item(i).File().name());
        return out;
    }
    // With the zone set to UTC0, each local midnight a keyword names is a UTC midnight.
    ZoneGuard zone{"UTC0"};
    testsupport::ScratchFolder dir;
};

TEST_F(DateSearch, KeywordsStartAtLocalMidnight) {
    const std::string m = "kMDItemContentModificationDate";
    EXPECT_EQ(find(m + R"~(>="$time.today")~"), (Paths{"today.txt"}));
    // Yesterday begins at 00:00 on the 13th, so tue.txt joins today.txt.
    EXPECT_EQ(find(m + R"~(>="$time.yesterday")~"), (Paths{"today.txt", "tue.txt"}));
    EXPECT_EQ(find(m + R"~(>="$time.yesterday" && )~" + m + R"~(<"$time.today")~"), (Paths{"tue.txt"}));
    // A week starting Monday begins at 00:00 on the 12th, so mon.txt is in and sun.txt, one second
    // earlier, is out.
    EXPECT_EQ(find(m + R"~(>="$time.this_week")~"), (Paths{"mon.txt", "today.txt", "tue.txt"}))
        << "the week begins on Monday where the locale says so";
    EXPECT_EQ(find(m + R"~(>="$time.this_week")~", 7), (Paths{"mon.txt", "sun.txt", "today.txt", "tue.txt"}))
        << "and on Sunday elsewhere";
    // The month begins on 1 May, one second after april.txt.
    EXPECT_EQ(find(m + R"~(>="$time.this_month")~"), (Paths{"mon.txt", "sun.txt", "today.txt", "tue.txt"}));
    // lastyear.txt is one second before 1 January 2008, the only file before this year.
    EXPECT_EQ(find(m + R"~(<"$time.this_year")~"), (Paths{"lastyear.txt"}));
    EXPECT_EQ(find(m + R"~(<"$time.iso(2008-05-01)")~"), (Paths{"april.txt", "lastyear.txt"}));
    // 11:59:59Z on the 13th is one second before tue.txt's noon, and the second bound keeps
    // today.txt out.
    EXPECT_EQ(find(m + R"~(>"$time.iso(2008-05-13T11:59:59Z)" && )~" + m + R"~(<"$time.today")~"), (Paths{"tue.txt"}));
    // Each file was used a day after its change: tue.txt at noon on the 14th, today.txt on the
    // 15th. Both fall at or after today's midnight.
    EXPECT_EQ(find("kMDItemLastUsedDate" + std::string(R"~(>="$time.today")~")), (Paths{"today.txt", "tue.txt"}))
        << "the last-use date is the access time";
}

TEST_F(DateSearch, LocalZoneMovesTheBoundaries) {
    ZoneGuard paris("CET-1CEST,M3.5.0,M10.5.0/3");  // UTC+2 in May
    // Local midnight of 14 May is 22:00 UTC on the 13th: tue.txt (12:00 UTC
    // on the 13th) is before it, today.txt after.
    EXPECT_EQ(find(R"~(kMDItemContentModificationDate>="$time.today")~"), (Paths{"today.txt"}));
    EXPECT_EQ(find(R"~(kMDItemContentModificationDate<"$time.iso(2008-05-12)")~"), (Paths{"april.txt", "lastyear.txt"}))
        << "local midnight of the 12th is 22:00 UTC on the 11th, before sun.txt";
    // A time with no zone is read in the local zone.
    EXPECT_EQ(find(R"~(kMDItemContentModificationDate<"$time.iso(2008-05-12T02:00:00)")~"),
              (Paths{"april.txt", "lastyear.txt", "sun.txt"}))
        << "02:00 in Paris is mon.txt's midnight UTC, not before it";
}

// Nanoseconds since 1970 hold only the years 1678 to 2262. A date typed past
// either end is still after or before every file, never wrapped round to
// the other side of the clock.
TEST_F(DateSearch, DatesBeyondTheClocksRangeKeepTheirOrder) {
    // The years 4016 and 9999 lie past 2262, and the years 1 and 1000 lie before 1678. Offsets of
    // 100000 years or months land far beyond either end.
    const Paths all{"april.txt", "lastyear.txt", "mon.txt", "sun.txt", "today.txt", "tue.txt"};
    const std::string m = "kMDItemContentModificationDate";
    const struct {
        std::string value;
        Paths before, after;
    } cases[] = {
        {"$time.iso(4016-05-12T10:20:30+02:00)", all, {}},
        {"$time.iso(9999-12-31)", all, {}},
        {"$time.this_year(100000)", all, {}},
        {"$time.this_month(100000)", all, {}},
        {"$time.iso(0001-01-01T00:00Z)", {}, all},
        {"$time.iso(1000-01-01)", {}, all},
        {"$time.this_year(-100000)", {}, all},
    };
    for (const auto& c : cases) {
        // Both < and > are checked, so a value that wrapped round would move every file to the
        // wrong side.
        EXPECT_EQ(find(m + "<\"" + c.value + "\""), c.before) << c.value;
        EXPECT_EQ(find(m + ">\"" + c.value + "\""), c.after) << c.value;
    }
}

TEST(SpotlightScope, HomeComesFirstThenEveryVolumeTheSystemOneIncluded) {
    // A file outside the home folder on the system volume is found like
    // any other: "/" is searched too, after the home folder.
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/u/Stick rw,relatime shared:5 - vfat /dev/sdb1 rw\n";
    const std::string home = platform::FolderItem(std::getenv("HOME")).path();
    // The two mount lines give two volumes: the root on /dev/sda1 and a stick under /media.
    const auto volumes = platform::VolumeList::fromMountInfo(mountinfo, home, {});
    ASSERT_EQ(volumes.count(), 2);
    // The home folder comes first, then each volume in mount-table order, with "/" included.
    EXPECT_EQ(SpotlightQuery::defaultRoots(&volumes), (std::vector<std::string>{home, "/", "/media/u/Stick"}));
    // The live list depends on this machine's mounts, so only its first entry and the presence of
    // "/" are checked.
    const auto live = SpotlightQuery::defaultRoots();
    ASSERT_GE(live.size(), 2u);
    EXPECT_EQ(live[0], home);
    EXPECT_NE(std::find(live.begin(), live.end(), "/"), live.end());
}

}  // namespace
