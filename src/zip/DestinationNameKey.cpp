#include "zip/DestinationNameKey.h"

#include "platform/system/Utf8.h"

#include <locale.h>
#include <clocale>
#include <cwctype>

namespace zip {

namespace {

locale_t utf8Locale() {
    static const locale_t locale = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

}  // namespace

std::string DestinationNameKey::of(const std::string& name) {
    std::string key;
    key.reserve(name.size());
    const std::size_t n = name.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80) {
            key.push_back(b == '\\' ? '-' : static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
            ++i;
            continue;
        }
        // A UTF-8 sequence, lowered as one character; stray bytes stay as they are.
        const std::size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        bool valid = len > 0 && i + len <= n;
        char32_t c = len == 4 ? (b & 0x07) : len == 3 ? (b & 0x0F) : (b & 0x1F);
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto t = static_cast<unsigned char>(name[i + k]);
            if ((t & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (t & 0x3F);
        }
        if (!valid) {
            key.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Through the capital and back: letters with two small forms (final
        // sigma, long s, the micro sign) fold as a case-blind file system
        // folds them, where lowering alone leaves them apart.
        const locale_t locale = utf8Locale();
        const wint_t folded = ::towlower_l(::towupper_l(static_cast<wint_t>(c), locale), locale);
        platform::appendUtf8(key, static_cast<char32_t>(folded));
        i += len;
    }
    return key;
}

}  // namespace zip
