// The compression component: gzip members through the reader and writer
// interfaces, the error values callers rely on, and the CRC-32.
#include "platform/system/ZStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/system/Crc32.h"
#include "platform/system/IStreamReader.h"
#include "platform/system/IStreamWriter.h"

using platform::ZStream;

namespace {

// Hands out at most count bytes per Read from a string. Once the string is used up it returns
// empty text and sets a fixed nonzero LastError.
class StringReader : public platform::IStreamReader {
public:
    explicit StringReader(std::string s) : s_(std::move(s)) {}
    std::string Read(std::int32_t count) override {
        if (pos_ >= s_.size()) {
            err_ = -39;
            return {};
        }
        // substr stops at the string's end, so the last read may be shorter than count.
        std::string out = s_.substr(pos_, static_cast<std::size_t>(count));
        pos_ += out.size();
        return out;
    }
    std::int32_t LastError() override { return err_; }

private:
    std::string s_;
    std::size_t pos_ = 0;
    std::int32_t err_ = 0;
};

// Collects everything written and never reports an error.
class StringWriter : public platform::IStreamWriter {
public:
    void Write(const std::string& data) override { out += data; }
    std::int32_t LastError() override { return 0; }
    std::string out;
};

std::string gzipOf(const std::string& data) {
    StringWriter w;
    // The first argument true makes the stream compress into the writer; no reader is needed.
    ZStream z(true, &w, nullptr);
    // In pieces, to see that output is complete only after Close.
    for (std::size_t i = 0; i < data.size(); i += 1000) z.Write(data.substr(i, 1000));
    // The output is a whole gzip member only after Close, which is when the trailer is written.
    z.Close();
    return w.out;
}

std::string sample() {
    std::string s;
    // Numbers repeat every 977, so the text is long and compresses well.
    for (int i = 0; i < 50000; ++i) s += std::to_string(i % 977) + ",";
    return s;
}

}  // namespace

TEST(ZStream, DeflateMakesOneGzipMemberWithATenByteHeader) {
    const std::string data = sample();
    const std::string gz = gzipOf(data);
    // The 10-byte header and 8-byte trailer alone take 18 bytes.
    ASSERT_GT(gz.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
    EXPECT_EQ(gz[3], 0);  // no optional fields: the header is exactly 10 bytes
    // The trailer's last 8 bytes are the CRC-32 and then the size, each little-endian.
    const auto* t = reinterpret_cast<const unsigned char*>(gz.data() + gz.size() - 8);
    // t[3] is widened before the 24-bit shift so that a high bit cannot overflow a signed int.
    const std::uint32_t crc = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<std::uint32_t>(t[3]) << 24);
    const std::uint32_t size = t[4] | (t[5] << 8) | (t[6] << 16) | (static_cast<std::uint32_t>(t[7]) << 24);
    EXPECT_EQ(crc, platform::Crc32(data));
    EXPECT_EQ(size, data.size());
}

TEST(ZStream, InflateGivesExactCountsThenTheEnd) {
    const std::string data = sample();
    StringReader r(gzipOf(data));
    ZStream z(false, nullptr, &r);
    ASSERT_EQ(z.ErrorValue(), 0);
    std::string out;
    for (;;) {
        const std::string piece = z.Read(16384);
        out += piece;
        // A piece shorter than asked marks the end; a full piece means more may follow.
        if (piece.size() < 16384) break;
        EXPECT_EQ(z.ErrorValue(), 0);
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(z.ErrorValue(), ZStream::kStreamEnd);
}

TEST(ZStream, TrailerMismatchAndDamageAreErrors) {
    const std::string data = sample();
    const std::string gz = gzipOf(data);
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string badCrc = gz;
    badCrc[gz.size() - 8] ^= 1;
    std::string badSize = gz;
    badSize[gz.size() - 4] ^= 1;
    std::string damaged = gz;
    // Byte 20 lies past the 10-byte header, inside the compressed data.
    damaged[20] ^= 0x55;
    const std::vector<Case> cases = {
        {"CRC-32", badCrc}, {"size", badSize}, {"damaged data", damaged}, {"cut short", gz.substr(0, gz.size() / 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StringReader r(c.bytes);
        ZStream z(false, nullptr, &r);
        std::string out;
        // At most 100 reads, so a stream that never reports an error cannot hang the test.
        for (int i = 0; i < 100 && (z.ErrorValue() == 0); ++i) out += z.Read(65536);
        EXPECT_NE(z.ErrorValue(), 0);
        // The error must be a real failure, not the ordinary end of the stream.
        EXPECT_NE(z.ErrorValue(), ZStream::kStreamEnd);
    }
}

TEST(Crc32, PiecesGiveTheSameResultAsTheWhole) {
    EXPECT_EQ(platform::Crc32("123456789"), 0xCBF43926u);
    // The second argument carries on from an earlier CRC, so "12345" then "6789" gives the same
    // value as "123456789" read whole.
    EXPECT_EQ(platform::Crc32("6789", platform::Crc32("12345")), 0xCBF43926u);
    EXPECT_EQ(platform::Crc32(""), 0u);
}
