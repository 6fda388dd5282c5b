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
        // A character, lowered as one; bytes that make none (overlong forms
        // among them, which would otherwise read as "/" or a letter) stay as
        // they are.
        const platform::DecodedUtf8 d = platform::decodeUtf8(name, i);
        if (d.length == 0) {
            key.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Through the capital and back: letters with two small forms (final
        // sigma, long s, the micro sign) fold as a case-blind file system
        // folds them, where lowering alone leaves them apart.
        const locale_t locale = utf8Locale();
        const wint_t folded = ::towlower_l(::towupper_l(static_cast<wint_t>(d.code), locale), locale);
        platform::appendUtf8(key, static_cast<char32_t>(folded));
        i += d.length;
    }
    return key;
}

}  // namespace zip
