#pragma once
// The inspector's five texts for one value: base 2, 8, 16 and 10, each with
// zeros in front up to its minimum length, and the Mac Roman character.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace hexview {

class ByteInspector {
public:
    enum Text { Binary, Octal, Hexa, Decimal, Ascii };
    using Texts = std::array<QString, 5>;
    // No value (a character Mac Roman lacks) gives five empty texts.
    static Texts texts(std::optional<std::int64_t> value);
};

}  // namespace hexview
