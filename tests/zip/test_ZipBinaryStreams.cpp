// The bridges between the archive stream and the compression component.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "platform/system/Crc32.h"
#include "zip/ArchiveStream.h"
#include "zip/ZipBinaryStreamReader.h"
#include "zip/ZipBinaryStreamWriter.h"

using namespace ziptest;
using zip::ArchiveStream;
using zip::ZipBinaryStreamReader;
using zip::ZipBinaryStreamWriter;

TEST(ZipBinaryStreamReader, JoinsPrefixRangeAndSuffix) {
    ScratchFolder dir;
    writeFile(dir / "f", "0123456789ABCDEF");
    ArchiveStream s;
    ASSERT_TRUE(s.openExisting(dir / "f", false));
    {
        ZipBinaryStreamReader r(s, 0, "PPPPPPPPPP", "SSSSSSSS");
        EXPECT_EQ(r.Read(100), "PPPPPPPPPPSSSSSSSS");
        EXPECT_EQ(r.LastError(), 0);
        EXPECT_EQ(r.Read(100), "");
        EXPECT_EQ(r.LastError(), ZipBinaryStreamReader::kNothingLeft);
        EXPECT_EQ(r.Remaining(), 0);
    }
    {
        s.setPosition(4);
        ZipBinaryStreamReader r(s, 6, "pppppppppp", "ss");
        EXPECT_EQ(r.Read(4), "pppp");
        EXPECT_EQ(r.Read(4), "pppp");
        EXPECT_EQ(r.Read(4), "pp45");  // the prefix's end and the range's start in one piece
        EXPECT_EQ(r.Read(0), "");
        EXPECT_EQ(r.Read(-3), "");
        EXPECT_EQ(r.LastError(), 0);
        EXPECT_EQ(r.Read(100), "6789ss");
    }
    {
        // A range that runs past the end of the file gives fewer bytes, no error.
        s.setPosition(12);
        ZipBinaryStreamReader r(s, 10, "", "");
        EXPECT_EQ(r.Read(6), "CDEF");
        EXPECT_EQ(r.Remaining(), 4);
        EXPECT_EQ(r.LastError(), 0);
    }
}

TEST(ZipBinaryStreamWriter, DropsLeadingBytesAndKeepsACrcOfEverything) {
    ScratchFolder dir;
    ArchiveStream s;
    ASSERT_TRUE(s.Create(dir / "out"));
    ASSERT_TRUE(s.Write("HEAD"));
    ZipBinaryStreamWriter w(s, 10);
    w.EnableCRCCalculation();
    w.Write("abcd");
    EXPECT_EQ(w.BytesWritten(), 0);
    w.Write("efghijklmn");
    EXPECT_EQ(w.BytesWritten(), 4);
    w.Write("XY");
    w.Close();
    EXPECT_EQ(w.CRC(), platform::Crc32("abcdefghijklmnXY"));
    EXPECT_TRUE(s.Write("!"));  // the stream stays open and writable
    ASSERT_TRUE(s.commit());
    s.Close();
    EXPECT_EQ(readFile(dir / "out"), "HEADklmnXY!");
}
