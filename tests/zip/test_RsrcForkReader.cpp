/*
 * Checks RsrcForkReader against forks put on files with RsrcForkWriter. It covers chunked reads up
 * to the fork length, an empty fork, Skip past the end, and errors and misuse before Open.
 */
#include "zip/RsrcForkReader.h"

#include "platform/system/RuntimeExceptions.h"
#include "zip/RsrcForkWriter.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

namespace {
// ASSERT here returns only from this helper, so a failed write shows up later as a wrong read.
void giveFork(const std::string& path, const std::string& fork) {
    zip::RsrcForkWriter w(path);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write(fork));
    ASSERT_TRUE(w.Close());
}
}  // namespace

TEST(RsrcForkReader, ReadsInChunksUpToTheForkLength) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "data");
    std::string fork = mactest::pattern(300);
    giveFork(f, fork);
    zip::RsrcForkReader r(f);
    ASSERT_TRUE(r.Open());
    // 300 bytes read in chunks of 256 give 256, then 44, then nothing.
    std::string a = r.Read(256), b = r.Read(256), c = r.Read(256);
    EXPECT_EQ(a.size(), 256u);
    EXPECT_EQ(b.size(), 44u);
    EXPECT_EQ(c, "");
    EXPECT_EQ(a + b, fork);
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(r.HadError());
}

TEST(RsrcForkReader, EmptyForkIsAtEndAtOnce) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "data");
    zip::RsrcForkReader r(f);
    ASSERT_TRUE(r.Open());
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.Read(10), "");
}

TEST(RsrcForkReader, SkipPastTheEndStopsThereWithoutError) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "");
    std::string fork = mactest::pattern(300);
    giveFork(f, fork);
    zip::RsrcForkReader r(f);
    ASSERT_TRUE(r.Open());
    r.Read(100);
    // From 100, 250 more would pass 300: Skip stops at the end and returns false without recording
    // an error.
    EXPECT_FALSE(r.Skip(250));
    EXPECT_EQ(r.bytesRead(), 300);
    EXPECT_FALSE(r.HadError());

    zip::RsrcForkReader r2(f);
    ASSERT_TRUE(r2.Open());
    EXPECT_TRUE(r2.Skip(290));
    EXPECT_EQ(r2.Read(100), fork.substr(290));
}

TEST(RsrcForkReader, ErrorsAndMisuse) {
    mactest::ScratchDir dir;
    zip::RsrcForkReader fresh(dir.file("f"));
    // Read before Open throws.
    EXPECT_THROW(fresh.Read(1), platform::RuntimeException);
    EXPECT_TRUE(fresh.eof());

    zip::RsrcForkReader missing(dir.file("absent"));
    EXPECT_FALSE(missing.Open());
    std::int32_t code = 0;
    std::string msg;
    missing.GetErrorDescription(code, msg);
    EXPECT_EQ(code, -43);
    EXPECT_EQ(msg, "open or read error (-43)");
    EXPECT_EQ(missing.Read(5), "");  // a recorded error answers first, even unopened
    EXPECT_FALSE(missing.Skip(1));

    // An empty path fails to open without recording an error.
    zip::RsrcForkReader nil{std::string()};
    EXPECT_FALSE(nil.Open());
    EXPECT_FALSE(nil.HadError());
}
