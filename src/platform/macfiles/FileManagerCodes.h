#pragma once
// Result codes in the File Manager's form (0 success, negative failure), as
// the zip classes keep and report them, and their mapping from errno.
#include <cstdint>

namespace platform::fm {

inline constexpr std::int16_t noErr = 0;
inline constexpr std::int16_t dskFulErr = -34;
inline constexpr std::int16_t ioErr = -36;
inline constexpr std::int16_t bdNamErr = -37;
inline constexpr std::int16_t eofErr = -39;
inline constexpr std::int16_t posErr = -40;
inline constexpr std::int16_t tmfoErr = -42;  // too many files open
inline constexpr std::int16_t fnfErr = -43;
inline constexpr std::int16_t wPrErr = -44;
inline constexpr std::int16_t paramErr = -50;
inline constexpr std::int16_t permErr = -54;

std::int16_t codeFromErrno(int err);

}  // namespace platform::fm
