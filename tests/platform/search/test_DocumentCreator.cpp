/*
 * Tests that DocumentCreator finds the program that made a document. For a PDF it reads the
 * /Creator entry in its literal and hex string forms, and for a PNG it reads the Software text
 * that comes before the image data. Each case is built in memory, and an empty answer means no
 * creator was found.
 */
#include "platform/search/DocumentCreator.h"

#include <gtest/gtest.h>

namespace {

using platform::DocumentCreator;

// Builds one PNG chunk from four parts: the data's length as four big-endian bytes, the type, the
// data, and four fixed bytes where the chunk's CRC goes. For the 13-byte IHDR data, the length
// bytes read 00 00 00 0D.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string c;
    const auto n = static_cast<std::uint32_t>(data.size());
    c += static_cast<char>(n >> 24);
    c += static_cast<char>(n >> 16);
    c += static_cast<char>(n >> 8);
    c += static_cast<char>(n);
    return c + type + data + "CRC!";
}

TEST(DocumentCreator, PdfCreatorInEveryStringForm) {
    EXPECT_EQ(DocumentCreator::fromPdf("<< /Creator (Preview) /Producer (Quartz) >>"), "Preview");
    EXPECT_EQ(DocumentCreator::fromPdf("<< /Creator(Writer \\(tm\\) 2\\051) >>"), "Writer (tm) 2)");
    EXPECT_EQ(DocumentCreator::fromPdf("<< /Creator <FEFF00500061006700650073> >>"), "Pages");
    EXPECT_EQ(DocumentCreator::fromPdf("<< /Creator (Caf\\351) >>"), "Café");
    EXPECT_EQ(DocumentCreator::fromPdf("<< /CreatorTool (x) >>"), "");
    EXPECT_EQ(DocumentCreator::fromPdf("<< /Creator (unterminated"), "");
    EXPECT_EQ(DocumentCreator::fromPdf("/Creator (Old) ... updated ... /Creator (New)"), "New")
        << "an incremental update's information wins";
}

TEST(DocumentCreator, PngSoftwareText) {
    const std::string magic = "\x89PNG\r\n\x1a\n";
    const std::string ihdr = pngChunk("IHDR", std::string(13, '\0'));
    EXPECT_EQ(DocumentCreator::fromPng(magic + ihdr + pngChunk("tEXt", std::string("Software\0GIMP 2.10", 18))),
              "GIMP 2.10");
    EXPECT_EQ(DocumentCreator::fromPng(magic + ihdr + pngChunk("iTXt", std::string("Software\0\0\0en\0\0Krita", 20))),
              "Krita");
    EXPECT_EQ(DocumentCreator::fromPng(magic + ihdr + pngChunk("IDAT", "zz") +
                                       pngChunk("tEXt", std::string("Software\0Late", 13))),
              "")
        << "text after the image data is not read";
    std::string truncated = magic + ihdr + pngChunk("tEXt", std::string("Software\0GIMP", 13));
    // The chunk is 4 + 4 + 13 + 4 bytes. Dropping the last 8 removes the CRC bytes and "GIMP", so
    // the stated length of 13 runs past the end of the input.
    truncated.resize(truncated.size() - 8);
    EXPECT_EQ(DocumentCreator::fromPng(truncated), "");
    EXPECT_EQ(DocumentCreator::fromPng("GIF89a"), "");
}

}  // namespace
