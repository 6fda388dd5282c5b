/*
 * Checks zip::FileReader on files made in a scratch folder: what it reports and throws before a
 * successful Open, that a second Open keeps the read position, how a skip past the end fails, that
 * a count larger than the file yields only what is there, and that Open refuses a symbolic link or
 * a folder.
 */
#include "zip/FileReader.h"

#include "platform/system/RuntimeExceptions.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

TEST(FileReader, UseBeforeOpenAndErrorDescriptions) {
    mactest::ScratchDir dir;
    zip::FileReader r(dir.file("absent"));
    std::int32_t code = 99;
    std::string msg = "x";
    // With nothing attempted yet, the call overwrites 99 and "x" with code 0 and an empty message.
    r.GetErrorDescription(code, msg);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(msg, "");
    EXPECT_THROW(r.Read(1), platform::RuntimeException);
    EXPECT_THROW(r.Skip(1), platform::RuntimeException);
    EXPECT_TRUE(r.eof());
    // "absent" was never created, so Open fails and sets the error read back next.
    EXPECT_FALSE(r.Open());
    EXPECT_TRUE(r.HadError());
    r.GetErrorDescription(code, msg);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(msg, "open or read error");
    r.ClearError();
    EXPECT_FALSE(r.HadError());
    r.Close();  // closing what never opened does nothing

    zip::FileReader nil{std::string()};
    // An empty path is not a failed Open returning false: it throws NilObjectException.
    EXPECT_THROW(nil.Open(), platform::NilObjectException);
}

TEST(FileReader, SecondOpenKeepsThePosition) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("f"), "0123456789");
    zip::FileReader r(dir.file("f"));
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.Read(4), "0123");
    // After "0123" the reader stays at offset 4, so the next read gives the remaining six bytes
    // and one more read gives nothing, with eof set and no error.
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.Read(100), "456789");
    EXPECT_EQ(r.Read(1), "");
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(r.HadError());
}

TEST(FileReader, SkipPastTheEndFailsAtTheEnd) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("f"), "0123456789");
    zip::FileReader r(dir.file("f"));
    ASSERT_TRUE(r.Open());
    r.Read(4);
    EXPECT_TRUE(r.Skip(6));
    EXPECT_TRUE(r.eof());

    zip::FileReader r2(dir.file("f"));
    ASSERT_TRUE(r2.Open());
    r2.Read(4);
    // From offset 4 a skip of 6 ends exactly at the tenth byte and succeeds; 7 goes one past,
    // fails with the error set, stops at 10 and leaves the file's size alone.
    EXPECT_FALSE(r2.Skip(7));
    EXPECT_TRUE(r2.HadError());
    EXPECT_EQ(r2.Position(), 10);
    EXPECT_EQ(mactest::fileSize(dir.file("f")), 10);
}

TEST(FileReader, AHugeCountIsBoundedByTheFile) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("f"), "abc");
    zip::FileReader r(dir.file("f"));
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.Read(std::int64_t(1) << 40), "abc");  // no terabyte buffer
}

TEST(FileReader, RefusesWhatIsNotARegularFile) {
    mactest::ScratchDir dir;
    mactest::writeFile(dir.file("target"), "secret");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    zip::FileReader viaLink(dir.file("link"));
    EXPECT_FALSE(viaLink.Open());
    zip::FileReader folder(dir.path());
    EXPECT_FALSE(folder.Open());
}
