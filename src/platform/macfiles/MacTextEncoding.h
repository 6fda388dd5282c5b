#pragma once
// Macintosh file names (bytes in the encoding of their script) to the UTF-8
// names a Linux file system expects.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Script codes with bit 7 set name their encoding in the low bits
// (0 Roman, 1 Japanese, 2 Traditional Chinese, 3 Korean, 7 Cyrillic,
// 25 Simplified Chinese); any other code means the system font's encoding,
// Mac Roman. std::nullopt when the script has no known encoding or the bytes
// do not decode.
std::optional<std::string> macNameToUtf8(const std::string& bytes, std::int32_t scriptCode);

// Mac Roman bytes to UTF-8 (every byte decodes).
std::string macRomanToUtf8(const std::string& bytes);

}  // namespace platform
