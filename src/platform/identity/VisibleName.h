#pragma once
// A name's or a path's bytes as the person sees them, and back. Names on
// Linux are bytes: any but "/" and NUL, UTF-8 or not. Shown as they are, a
// line feed would end a row, a tab look like a space, BEL and U+009C draw as
// nothing (or as a box), and a byte that is no UTF-8 could only become
// U+FFFD, so two names would look alike and an edited one lose its bytes.
// The visible form shows every such byte as an escape a person can read and
// type, and reads back to the very bytes: a text that shows a name, edited
// or not, stands for one name only.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 text: each character as itself, but for
//   "\" as "\\";
//   BEL, BS, TAB, LF, VT, FF and CR as "\a", "\b", "\t", "\n", "\v", "\f", "\r";
//   every other control character (C0, DEL, C1 such as U+009C) and the line
//   and paragraph separators (U+2028, U+2029, which break a line as LF does)
//   as "\x" and two upper-case digits for each of its bytes ("\x1B", "\xC2\x9C");
//   each byte that is no part of a UTF-8 character as "\x" and its digits.
std::string visibleName(std::string_view bytes);

// The bytes a text in the visible form stands for, typed or shown: every
// escape above read back, any other character as its UTF-8. A backslash
// that starts none of those escapes means nothing: no name (nullopt).
std::optional<std::string> nameFromVisible(std::string_view text);

// Why a text typed is no name, and how to write one, for a message to say
// after its own start.
inline constexpr const char* kNoEscapeThere =
    "the name holds a backslash that starts no escape. Type \\\\ for a backslash, \\n for a line feed, \\t for "
    "a tab, or \\x and two hexadecimal digits for any byte.";

}  // namespace platform
