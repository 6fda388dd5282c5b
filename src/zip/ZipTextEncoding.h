#pragma once
// The encodings an archive's entry names and comments may be stored in.
// Text inside the program is UTF-8; names go through these conversions only
// at the archive's edge. Conversions are byte-exact for UTF-8, Windows Latin 1
// (CP1252), DOS Latin US (CP437) and Mac Roman; a character the target lacks
// becomes "?".
#include <cstdint>
#include <string>
#include <string_view>

namespace zip {

enum class ZipTextEncoding : std::uint16_t {
    UTF8 = 0x0100,  // the Unicode family
    MacRoman = 0x0000,
    DOSLatinUS = 0x0400,  // code page 437
    WinLatin1 = 0x0500,   // code page 1252
};

// Bytes in `from` to UTF-8 text. UTF-8 input is returned unchanged, invalid
// sequences included, so a name that is not valid UTF-8 keeps its bytes.
std::string convertToUtF8(std::string_view bytes, ZipTextEncoding from);
// UTF-8 text to bytes in `to`. Invalid UTF-8 input bytes are passed through
// as they are when `to` is UTF-8, and become "?" otherwise.
std::string convertFromUtF8(std::string_view text, ZipTextEncoding to);

// Whether a stored name gets flag bit 11, which tells other tools it is
// UTF-8 (without it they read code page 437): only in a UTF-8 archive, only
// for a name beyond ASCII, and never as a false claim for bytes that are not
// valid UTF-8.
bool marksUtf8Name(ZipTextEncoding encoding, const std::string& name);

}  // namespace zip
