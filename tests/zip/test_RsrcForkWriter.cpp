/*
 * Checks RsrcForkWriter. Open empties any old fork while the data fork stays, and a writer may
 * close and open again. Write and Flush throw on a writer never opened, and after a failed open or
 * Skip the later calls fail. A writer dropped while open still writes its fork, and one built on a
 * folder descriptor and a name changes the fork only when commit() follows Close.
 */
#include "platform/system/UniqueFd.h"
#include "zip/RsrcForkWriter.h"

#include "platform/system/RuntimeExceptions.h"
#include "zip/RsrcForkReader.h"

#include "support/MacTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Reads the whole fork by asking for Length() bytes, or gives '<no fork>' when it cannot open.
std::string forkOf(const std::string& path) {
    zip::RsrcForkReader r(path);
    if (!r.Open()) return "<no fork>";
    return r.Read(r.Length());
}
}  // namespace

TEST(RsrcForkWriter, OpenEmptiesTheOldFork) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "data");
    zip::RsrcForkWriter w(f);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write(mactest::pattern(500)));
    ASSERT_TRUE(w.Close());
    ASSERT_TRUE(w.Open());  // a closed writer opens again, with an empty fork
    ASSERT_TRUE(w.Write("0123456789"));
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(forkOf(f), "0123456789");
    EXPECT_EQ(mactest::readFile(f), "data");
}

TEST(RsrcForkWriter, CloseRulesAndMisuse) {
    mactest::ScratchDir dir;
    zip::RsrcForkWriter never(dir.file("f"));
    // Closing a writer that was never opened succeeds.
    EXPECT_TRUE(never.Close());
    EXPECT_THROW(never.Write("x"), platform::RuntimeException);
    EXPECT_THROW(never.Flush(), platform::RuntimeException);

    zip::RsrcForkWriter missing(dir.file("absent"));  // the writer never creates the file
    EXPECT_FALSE(missing.Open());
    std::int32_t code = 0;
    std::string msg;
    missing.GetErrorDescription(code, msg);
    EXPECT_EQ(code, -43);
    EXPECT_EQ(msg, "open or write error");
    EXPECT_FALSE(missing.Write("x"));  // sticky error answers first
    EXPECT_FALSE(missing.Close());
    // Neither the file nor a companion with the '._' prefix appears.
    EXPECT_FALSE(mactest::exists(dir.file("absent")));
    EXPECT_FALSE(mactest::exists(dir.file("._absent")));
}

TEST(RsrcForkWriter, SkipMovesTheMarkButNeverLengthensTheFork) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "");
    zip::RsrcForkWriter w(f);
    ASSERT_TRUE(w.Open());
    w.Write("abcdef");
    // After six bytes the fork ends at the mark, so Skip(1) would lengthen it and fails; the error
    // then makes Flush and Close fail too.
    EXPECT_FALSE(w.Skip(1));
    EXPECT_TRUE(w.HadError());
    EXPECT_FALSE(w.Flush());
    EXPECT_FALSE(w.Close());
    // The failed fork did not replace anything.
    EXPECT_FALSE(mactest::exists(dir.file("._f")));
}

TEST(RsrcForkWriter, DroppedWhileOpenStillLandsTheFork) {
    mactest::ScratchDir dir;
    std::string f = dir.file("f");
    mactest::writeFile(f, "");
    {
        zip::RsrcForkWriter w(f);
        ASSERT_TRUE(w.Open());
        w.Write("RSRC");
    }
    // The destructor ran with the writer open, and the fork was written.
    EXPECT_EQ(forkOf(f), "RSRC");
}

TEST(RsrcForkWriter, ADeferredForkLandsOnlyAtCommit) {
    mactest::ScratchDir dir;
    const std::string f = dir.file("f");
    mactest::writeFile(f, "data");
    {
        zip::RsrcForkWriter old(f);
        ASSERT_TRUE(old.Open());
        ASSERT_TRUE(old.Write("old fork"));
        ASSERT_TRUE(old.Close());
    }
    // O_PATH opens only a handle to the folder, which the constructor taking a folder and a name
    // uses.
    const platform::UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(folder.get(), 0);
    {
        // Closed but never committed: the companion stays as it was.
        zip::RsrcForkWriter w(folder.get(), "f");
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write("new fork"));
        ASSERT_TRUE(w.Close());
        // Close alone leaves the old fork in place.
        EXPECT_EQ(forkOf(f), "old fork");
    }
    EXPECT_EQ(forkOf(f), "old fork");
    {
        zip::RsrcForkWriter w(folder.get(), "f");
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write("new fork"));
        ASSERT_TRUE(w.Close());
        EXPECT_TRUE(w.commit());
    }
    EXPECT_EQ(forkOf(f), "new fork");
}
