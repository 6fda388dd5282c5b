/*
 * Finds the name of the program that made a document, from a PDF's "/Creator" entry or a PNG's
 * "Software" text chunk. read chooses the parser by MIME type and reads windows of at most kWindow
 * bytes through readAt, which reads by position with pread. fromPdf scans backwards for the last
 * "/Creator" key, decodes a literal or hex string and passes the bytes to pdfTextToUtf8. fromPng
 * walks the chunks that come before the image data. Every failure gives "".
 */
#include "platform/search/DocumentCreator.h"

#include "platform/system/ByteOrder.h"
#include "platform/system/FdIo.h"
#include "platform/system/HexDigits.h"
#include "platform/system/Utf8.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

// The most bytes read in one pass: all of a PNG's head, or one end of a PDF.
constexpr size_t kWindow = 64 * 1024;

std::string readAt(int fd, long long offset, size_t length) {
    std::string out(length, '\0');
    // Shrinks the buffer to the bytes actually read, so a file shorter than the window gives a
    // shorter string with no trailing zeros.
    out.resize(preadFull(fd, out.data(), length, static_cast<off_t>(offset)).bytes);
    return out;
}

// PDF text strings are PDFDocEncoding (Latin-1 is close enough for names)
// or UTF-16BE after a byte-order mark.
std::string pdfTextToUtf8(const std::string& raw) {
    std::string out;
    // The FE FF mark selects UTF-16BE. Without it, each byte becomes the code point of the same
    // value.
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF) {
        // A lone last byte after the pairs is dropped.
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            char32_t cp = bytes::be16(raw, i);
            // Surrogates are not combined, so a surrogate pair comes out as two U+FFFD characters.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // pairs are rare in a program's name
            appendUtf8(out, cp);
        }
        return out;
    }
    for (unsigned char c : raw) appendUtf8(out, c);
    return out;
}

}  // namespace

// rfind finds the last occurrence first, and each later pass searches strictly before it. The at ?
// check keeps at - 1 from wrapping below zero.
std::string DocumentCreator::fromPdf(std::string_view bytes) {
    constexpr std::string_view kKey = "/Creator";
    for (size_t at = bytes.rfind(kKey); at != std::string_view::npos;
         at = at ? bytes.rfind(kKey, at - 1) : std::string_view::npos) {
        size_t i = at + kKey.size();
        // "/CreatorTool" and the like are other keys.
        if (i < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[i]))) {
            // A rejected key at offset 0 has nothing before it, so the search ends.
            if (at == 0) break;
            continue;
        }
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t')) ++i;
        // A key at the very end with no value gives "" instead of falling back to an earlier key.
        if (i >= bytes.size()) return {};
        std::string raw;
        if (bytes[i] == '(') {
            // Unescaped parentheses nest, and depth counts them, so "(a(b)c)" yields the raw bytes
            // a(b)c.
            int depth = 1;
            for (++i; i < bytes.size() && depth > 0; ++i) {
                char c = bytes[i];
                if (c == '\\' && i + 1 < bytes.size()) {
                    char e = bytes[++i];
                    switch (e) {
                    case 'n': raw += '\n'; break;
                    case 'r': raw += '\r'; break;
                    case 't': raw += '\t'; break;
                    case 'b': raw += '\b'; break;
                    case 'f': raw += '\f'; break;
                    default:
                        // An octal escape takes one to three digits: "\101" gives 65. The & 0xFF
                        // keeps a value such as "\777" within one byte.
                        if (e >= '0' && e <= '7') {
                            int v = e - '0';
                            for (int k = 0; k < 2 && i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '7';
                                 ++k)
                                v = v * 8 + (bytes[++i] - '0');
                            raw += static_cast<char>(v & 0xFF);
                        } else if (e != '\n' && e != '\r') {
                            raw += e;
                        }
                    }
                    continue;
                }
                if (c == '(') ++depth;
                if (c == ')' && --depth == 0) break;
                raw += c;
            }
            // A literal string that runs off the end of the window gives "".
            if (depth != 0) return {};
        } else if (bytes[i] == '<') {
            // hi holds a pending high nibble. Bytes that are not hex digits, such as spaces, are
            // skipped.
            int hi = -1;
            for (++i; i < bytes.size() && bytes[i] != '>'; ++i) {
                int v = HexDigits::valueOf(bytes[i]);
                if (v < 0) continue;
                if (hi < 0) {
                    hi = v;
                } else {
                    raw += static_cast<char>(hi * 16 + v);
                    hi = -1;
                }
            }
            // An odd final digit is padded with a zero: "<414>" gives the bytes 0x41 and 0x40.
            if (hi >= 0) raw += static_cast<char>(hi * 16);
        } else {
            // Any other value, for example an indirect reference that begins with a digit, gives
            // "".
            return {};
        }
        return pdfTextToUtf8(raw);
    }
    return {};
}

// Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so the next
// chunk starts 12 + len bytes later.
std::string DocumentCreator::fromPng(std::string_view head) {
    constexpr std::string_view kMagic = "\x89PNG\r\n\x1a\n";
    if (head.substr(0, kMagic.size()) != kMagic) return {};
    size_t at = kMagic.size();
    while (at + 8 <= head.size()) {
        const std::uint32_t len = bytes::be32(head, at);
        std::string_view type = head.substr(at + 4, 4);
        // Only text chunks before the image data are seen, because the scan stops at IDAT or IEND.
        if (type == "IDAT" || type == "IEND") break;
        // The bound is written as a subtraction so that at + 8 + len cannot overflow; at + 8 <=
        // size already holds, so the subtraction cannot wrap.
        if (len > head.size() - at - 8) break;
        std::string_view data = head.substr(at + 8, len);
        const size_t nul = data.find('\0');
        // The keyword is the data before the first NUL byte, and only "Software" is wanted.
        if (nul != std::string_view::npos && data.substr(0, nul) == "Software") {
            std::string_view text = data.substr(nul + 1);
            if (type == "tEXt") {
                std::string out;
                // tEXt text is Latin-1, so each byte is widened to a UTF-8 code point.
                for (unsigned char c : text) appendUtf8(out, c);
                return out;
            }
            // After the keyword come a compression flag and a method byte. A zero flag means
            // uncompressed; a compressed iTXt chunk fails this test and the walk moves on to the
            // next chunk.
            if (type == "iTXt" && text.size() >= 2 && text[0] == '\0') {
                // Not compressed: skip the language tag and translated keyword.
                text.remove_prefix(2);
                size_t a = text.find('\0');
                if (a == std::string_view::npos) break;
                size_t b = text.find('\0', a + 1);
                if (b == std::string_view::npos) break;
                // iTXt text is already UTF-8, so it is returned unchanged.
                return std::string(text.substr(b + 1));
            }
        }
        at += 12 + len;
    }
    return {};
}

std::string DocumentCreator::read(int fd, long long size, std::string_view mime) {
    // An empty file, or a negative size, says nothing.
    if (size <= 0) return {};
    if (mime == "image/png") return fromPng(readAt(fd, 0, kWindow));
    if (mime == "application/pdf") {
        // The document information is usually near the end (after an
        // update) or, in a linearized file, near the start.
        const long long tail = size > static_cast<long long>(kWindow) ? size - static_cast<long long>(kWindow) : 0;
        std::string found = fromPdf(readAt(fd, tail, kWindow));
        // The head is read only when the tail read did not start at 0; otherwise the first read
        // already covered the whole file.
        if (found.empty() && tail > 0) found = fromPdf(readAt(fd, 0, kWindow));
        return found;
    }
    // Types other than PNG and PDF are never read.
    return {};
}

}  // namespace platform
