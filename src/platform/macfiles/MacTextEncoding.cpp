/*
 * Converts Macintosh file names to UTF-8. Roman names go byte by byte through the high-half table,
 * and other scripts go through iconv by encoding name. A name that does not convert completely
 * yields nothing.
 */
#include "platform/macfiles/MacTextEncoding.h"

#include "platform/macfiles/MacRoman.h"
#include "platform/system/Utf8.h"

#include <iconv.h>
#include <cerrno>

namespace platform {
namespace {

std::optional<std::string> viaIconv(const char* from, const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = bytes;
    // A character is at most four UTF-8 bytes and takes at least one input byte, so this size,
    // plus slack, lets a single iconv call convert the whole name.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Any stopped conversion is rejected, including one that left a truncated multibyte sequence
    // in the input.
    if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

}  // namespace

std::string macRomanToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(kMacRomanHigh[b - 0x80]));
    return out;
}

std::optional<std::string> macNameToUtf8(const std::string& bytes, std::int32_t scriptCode) {
    if ((scriptCode & 0x80) == 0) return macRomanToUtf8(bytes);
    switch (scriptCode & 0x7F) {
    case 0: return macRomanToUtf8(bytes);
    case 1: return viaIconv("SHIFT_JIS", bytes);
    case 2: return viaIconv("BIG5", bytes);
    case 3: return viaIconv("EUC-KR", bytes);
    case 7: return viaIconv("MAC-CYRILLIC", bytes);
    case 25: return viaIconv("EUC-CN", bytes);
    default: return std::nullopt;
    }
}

}  // namespace platform
