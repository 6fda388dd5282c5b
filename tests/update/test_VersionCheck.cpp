/*
 * Tests the update check's parts: splitting the versions file into lines and fields, fetching that
 * file once and caching it with owner-only permissions, choosing what to offer for a product name
 * and running version, formatting download progress, and building server addresses and keys. Each
 * VersionCheck fixture test works in its own scratch folder, where the cache lives. A
 * CountingFetch answers each fetch with a preset body and counts the calls. Once the cache file is
 * written, later checks read it, and so does a new VersionCheck built on the same folder.
 */
#include "support/CoreTestSupport.h"
#include "update/DownloadProgress.h"
#include "update/UpdateServer.h"
#include "update/VersionCheck.h"
#include "update/VersionsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using update::DownloadProgress;
using update::UpdateServer;
using update::VersionCheck;
using update::VersionsFile;

namespace {

// Returns a fetch that hands back whatever `body` holds at the moment of the call and counts each
// call. A test can change the body between checks and see whether a fetch happened. The lambda
// captures `this`, so the CountingFetch must outlive the function.
struct CountingFetch {
    std::string body;
    int calls = 0;
    VersionCheck::Fetch fn() {
        return [this] {
            ++calls;
            return body;
        };
    }
};

// A lone CR, a lone LF and a CRLF each end one line, and a trailing CRLF adds no line. The LF LF
// pair keeps an empty line between them, so the result is a, b, c, d, empty, e: six lines.
TEST(VersionsFile, LinesEndInCrLfOrCrlf) {
    const VersionsFile f("a;1;x\rb;2;y\nc;3;z\r\nd;4;w\n\ne;5;v\r\n");
    const auto lines = f.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "a;1;x");
    EXPECT_EQ(lines[2], "c;3;z");
    EXPECT_EQ(lines[3], "d;4;w");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "e;5;v");
    EXPECT_EQ(*f.lineFor("c"), "c;3;z") << "CRLF is one line end, not an empty line";
}

// Field numbers start at 1. A number past the last field, or an empty field between two
// semicolons, gives an empty string rather than a failure.
TEST(VersionsFile, FieldsCountFromOneAndRunOutEmpty) {
    EXPECT_EQ(VersionsFile::field("Vantorel;v2.0;1 March", 1), "Vantorel");
    EXPECT_EQ(VersionsFile::field("Vantorel;v2.0;1 March", 3), "1 March");
    EXPECT_EQ(VersionsFile::field("Vantorel;v2.0;1 March", 4), "");
    EXPECT_EQ(VersionsFile::field("Vantorel", 2), "");
    EXPECT_EQ(VersionsFile::field("a;;c", 2), "");
}

class Check : public ::testing::Test {
protected:
    // dir must stay declared before check: members are built in declaration order, and check takes
    // dir.path().
    testsupport::ScratchFolder dir;
    VersionCheck check{dir.path()};
    CountingFetch fetch;
};

// The first check fetches and writes the body byte for byte, CRLF included, with mode 0600. A
// second check on the same object, and a new object on the same folder, both read that cache, so
// one fetch serves all three. The offer is fields two and three of the Vantorel line; the Other
// line is skipped.
TEST_F(Check, FetchesOnceAndCachesTheBodyAsReceived) {
    fetch.body = "Other;9;x\r\nVantorel;v2.0.0;12/01/2011";
    ASSERT_TRUE(check.ConnectionAvailable(fetch.fn()));
    EXPECT_EQ(coretest::readFile(check.cachePath()), fetch.body);
    struct stat st {};
    ASSERT_EQ(::stat(check.cachePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(check.ConnectionAvailable(fetch.fn()));
    EXPECT_TRUE(VersionCheck(dir.path()).ConnectionAvailable(fetch.fn()));
    EXPECT_EQ(fetch.calls, 1) << "one GET across repeated checks";
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1.3.5"), "v2.0.0;12/01/2011");
}

// An empty body counts as no connection and leaves nothing at the cache path, checked with lstat
// so even a link would show. Since nothing was cached, the next check fetches again, making two
// calls.
TEST_F(Check, EmptyBodyWritesNothingAndTheNextCheckFetchesAgain) {
    EXPECT_FALSE(check.ConnectionAvailable(fetch.fn()));
    struct stat st {};
    EXPECT_NE(::lstat(check.cachePath().c_str(), &st), 0);
    fetch.body = "Vantorel;v1.3.5;d";
    EXPECT_TRUE(check.ConnectionAvailable(fetch.fn()));
    EXPECT_EQ(fetch.calls, 2);
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1.3.5"), "") << "the running version is not offered";
}

// An existing cache file is used instead of fetching, even when it is not a versions file. With no
// Vantorel line in it, nothing is offered.
TEST_F(Check, AnExistingCacheIsReadWhateverItHoldsWithoutFetching) {
    ASSERT_TRUE(coretest::writeFile(check.cachePath(), "<html>error page</html>"));
    EXPECT_TRUE(check.ConnectionAvailable(fetch.fn()));
    EXPECT_EQ(fetch.calls, 0);
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1.3.5"), "");
}

TEST_F(Check, OfferRules) {
    struct Case {
        const char* file;
        const char* offer;
    } cases[] = {
        {"Vantorel;v1.3.5;d", ""},
        {"Vantorel;v1.3.50;d", "v1.3.50;d"},                   // differs only in form: still another version
        {"Vantorel;v1.3.4;old", "v1.3.4;old"},                 // an older one counts too
        {"Vantorel;v2;first\nVantorel;v1.3.5;x", "v2;first"},  // only the first line counts
        {"Vantorel", ";"},                                     // a name alone offers an empty version
        {"vantorel;v9;d", ""},                                 // names compare exactly
        {"Other;v9;d\r\n", ""},
        {"Vantorel;v2;Tuesday, 3 January 2012;extra", "v2;Tuesday, 3 January 2012"},
    };
    for (const Case& c : cases) {
        // The lambda gives ASSERT_TRUE a void function to return from, so a failed write ends only
        // this case and not the loop.
        [&] {
            SCOPED_TRACE(c.file);
            ASSERT_TRUE(coretest::writeFile(check.cachePath(), c.file));
            EXPECT_EQ(check.CheckUpdate("Vantorel", "v1.3.5"), c.offer) << c.file;
        }();
    }
}

TEST_F(Check, NoCacheOrAnUnreadableOneOffersNothing) {
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1.3.5"), "");
    // A named pipe at the cache path would make a read wait for a writer, so the check has to
    // refuse it and offer nothing.
    ASSERT_EQ(::mkfifo(check.cachePath().c_str(), 0600), 0);
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1.3.5"), "") << "a FIFO is never read (it would block)";
}

TEST_F(Check, AFolderThatCannotHoldTheCacheStillAnswersFromTheOneFetch) {
    // A file where the folder should be: nothing can be written there.
    ASSERT_TRUE(coretest::writeFile(dir / "prefs", "a file"));
    // The cache path lies under a regular file, so the cache cannot be written. The object still
    // answers from the body it fetched, with no second fetch, until deleteCache drops that body.
    VersionCheck check(dir / "prefs");
    fetch.body = "Vantorel;v3;d";
    EXPECT_TRUE(check.ConnectionAvailable(fetch.fn()));
    EXPECT_TRUE(check.ConnectionAvailable(fetch.fn()));
    EXPECT_EQ(fetch.calls, 1);
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1"), "v3;d");
    check.deleteCache();
    EXPECT_EQ(check.CheckUpdate("Vantorel", "v1"), "");
}

TEST(Offer, SplitsVersionAndDate) {
    // The offer splits at the semicolon into version and date. A lone semicolon gives an empty
    // version.
    const auto o = VersionCheck::parseOffer("v2.0;3 January 2012");
    EXPECT_EQ(o.version, "v2.0");
    EXPECT_EQ(o.date, "3 January 2012");
    EXPECT_EQ(VersionCheck::parseOffer(";").version, "");
}

TEST(Progress, BarAndAmounts) {
    // Amounts are shown in millions of bytes with at most two decimals and no trailing zeros.
    // 1,250,000 of 2,500,000 gives 1.25 / 2.5 Mb and 50 of 100. 4,096 gives 0, and 12,345,678
    // gives 12.35.
    const auto half = DownloadProgress::For(1250000, 2500000);
    EXPECT_EQ(half.maximum, 100);
    EXPECT_EQ(half.value, 50);
    EXPECT_EQ(half.text, "1.25 / 2.5 Mb");
    const auto none = DownloadProgress::For(777, 0);
    EXPECT_EQ(none.maximum, 0) << "no length: an indeterminate bar";
    EXPECT_FALSE(none.hasLength);
    EXPECT_EQ(DownloadProgress::For(999, 1000).value, 99) << "truncated, not rounded";
    EXPECT_EQ(DownloadProgress::For(3000000, 3000000).text, "3 / 3 Mb");
    EXPECT_EQ(DownloadProgress::For(4096, 12345678).text, "0 / 12.35 Mb");
}

TEST(Server, RequestsGoOverHttpsUnlessATestPointsAtLoopback) {
    // baseFor takes a host with an optional port and builds an https URL. A path, user, query or
    // space gives an invalid URL.
    EXPECT_EQ(UpdateServer::baseFor("updates.example.net").toString(), "https://updates.example.net");
    EXPECT_EQ(UpdateServer::baseFor("updates.example.net:8443").port(), 8443);
    for (const char* bad : {"", "a.example/x", "user@a.example", "a.example?q", "a b"})
        EXPECT_FALSE(UpdateServer::baseFor(bad).isValid()) << bad;

    EXPECT_FALSE(UpdateServer::override(QUrl("http://updates.example.net"), "k")) << "plain http off this machine";
    EXPECT_FALSE(UpdateServer::override(QUrl("http://localhost:80"), "k")) << "a name could resolve elsewhere";
    ASSERT_TRUE(UpdateServer::override(QUrl("http://127.0.0.1:8080"), "key"));
    EXPECT_EQ(UpdateServer::versionsUrl().toString(), "http://127.0.0.1:8080/versions.txt");
    EXPECT_EQ(UpdateServer::archiveUrl().toString(), "http://127.0.0.1:8080/Resources/Vantorel_En_UB.zip");
    EXPECT_EQ(UpdateServer::signatureUrl().toString(), "http://127.0.0.1:8080/Resources/Vantorel_En_UB.zip.sig");
    EXPECT_EQ(UpdateServer::publicKey(), "key");
    UpdateServer::reset();
    EXPECT_EQ(UpdateServer::versionsUrl().scheme(), "https");
}

TEST(Server, KeysAreSixtyFourHexDigits) {
    // A key is exactly 64 hex digits, read two at a time into 32 bytes, so "aa" becomes 0xAA. A
    // wrong length or a non-hex digit gives an empty string.
    EXPECT_EQ(UpdateServer::keyFromHex(std::string(64, 'a')), std::string(32, '\xaa'));
    EXPECT_EQ(UpdateServer::keyFromHex(std::string(63, 'a')), "");
    EXPECT_EQ(UpdateServer::keyFromHex(std::string(62, 'a') + "zz"), "");
}

}  // namespace
