#include "platform/search/TextMatch.h"

#include "platform/system/Utf8.h"

#include <cstdint>

namespace platform {

namespace {

// The character at `i`, advancing past it; a byte that starts none yields
// U+FFFD and is passed alone, as the display name does.
char32_t decode(std::string_view s, size_t& i) {
    const platform::DecodedUtf8 d = platform::decodeUtf8(s, i);
    if (d.length == 0) {
        ++i;
        return 0xFFFD;
    }
    i += d.length;
    return d.code;
}

// Lower case for the scripts names are mostly written in: Latin, Greek and
// Cyrillic. Other scripts compare as typed.
char32_t lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x137) return c | 1;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    return c;
}

// The letter without its accent, for the Latin-1 letters; 0 for none.
char32_t baseLetter(char32_t c) {
    static const char kBase[] =
        "AAAAAA\0CEEEEIIII\0NOOOOO\0OUUUUY\0\0"
        "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0y";
    if (c < 0xC0 || c > 0xFF) return 0;
    return static_cast<unsigned char>(kBase[c - 0xC0]);
}

bool wordByte(unsigned char b) {
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

// A match may begin at `pos` of `text` when it starts a word there, or when
// its own first character is no word character.
bool startsWord(std::string_view text, size_t pos, std::string_view seg) {
    if (!wordByte(static_cast<unsigned char>(seg.front()))) return true;
    return pos == 0 || !wordByte(static_cast<unsigned char>(text[pos - 1]));
}

bool endsWord(std::string_view text, size_t end, std::string_view seg) {
    if (!wordByte(static_cast<unsigned char>(seg.back()))) return true;
    return end == text.size() || !wordByte(static_cast<unsigned char>(text[end]));
}

bool asciiOnly(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

void foldText(std::string_view in, MatchOptions opt, std::string& out) {
    // Names are nearly always ASCII: fold those a byte at a time.
    if (asciiOnly(in)) {
        if (!opt.caseInsensitive) {
            out.append(in);
            return;
        }
        const size_t start = out.size();
        out.append(in);
        for (size_t k = start; k < out.size(); ++k) {
            char& c = out[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return;
    }
    for (size_t i = 0; i < in.size();) {
        char32_t c = decode(in, i);
        if (opt.diacriticInsensitive) {
            if (c >= 0x300 && c <= 0x36F) continue;  // combining accents
            if (char32_t b = baseLetter(c)) c = b;
        }
        if (opt.caseInsensitive) c = lower(c);
        appendUtf8(out, c);
    }
}

TextPattern::TextPattern(const std::vector<std::string>& pieces, MatchOptions opt) : opt_(opt) {
    leading_ = pieces.size() > 1 && pieces.front().empty();
    trailing_ = pieces.size() > 1 && pieces.back().empty();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) literal_ += '*';
        foldText(pieces[i], opt, literal_);
        if (pieces[i].empty()) continue;
        std::string f;
        foldText(pieces[i], opt, f);
        segments_.push_back(std::move(f));
    }
    borders_.reserve(segments_.size());
    for (const std::string& seg : segments_) {
        std::vector<std::uint32_t> b(seg.size(), 0);
        std::uint32_t k = 0;
        for (size_t q = 1; q < seg.size(); ++q) {
            while (k > 0 && seg[q] != seg[k]) k = b[k - 1];
            if (seg[q] == seg[k]) ++k;
            b[q] = k;
        }
        borders_.push_back(std::move(b));
    }
}

bool TextPattern::matchesWhole(std::string_view text) const {
    if (!opt_.caseInsensitive && !opt_.diacriticInsensitive) return matchFolded(text, false);
    thread_local std::string folded;
    folded.clear();
    foldText(text, opt_, folded);
    return matchFolded(folded, false);
}

bool TextPattern::matchesWords(std::string_view text) const {
    if (!opt_.caseInsensitive && !opt_.diacriticInsensitive) return matchFolded(text, true);
    std::string folded;
    folded.reserve(text.size());
    foldText(text, opt_, folded);
    return matchFolded(folded, true);
}

template <typename Accept>
size_t TextPattern::find(size_t i, std::string_view text, size_t from, Accept accept) const {
    const std::string& seg = segments_[i];
    const std::vector<std::uint32_t>& b = borders_[i];
    const size_t m = seg.size();
    if (from > text.size() || text.size() - from < m) return std::string_view::npos;
    // After a rejected occurrence the scan goes on from the longest border,
    // so overlapping occurrences are all seen in one pass.
    size_t k = 0;
    for (size_t j = from; j < text.size(); ++j) {
        while (k > 0 && text[j] != seg[k]) k = b[k - 1];
        if (text[j] == seg[k]) ++k;
        if (k == m) {
            const size_t start = j + 1 - m;
            if (accept(start)) return start;
            k = b[m - 1];
        }
    }
    return std::string_view::npos;
}

bool TextPattern::matchFolded(std::string_view text, bool words) const {
    if (segments_.empty()) return words ? false : (leading_ || trailing_ || text.empty());
    constexpr auto npos = std::string_view::npos;
    const auto anywhere = [](size_t) { return true; };
    const size_t n = segments_.size();
    const std::string& first = segments_.front();
    const std::string& last = segments_.back();
    if (!words) {
        size_t pos = 0;
        size_t i = 0;
        if (!leading_) {
            if (text.substr(0, first.size()) != first) return false;
            pos = first.size();
            i = 1;
        }
        const size_t middleEnd = trailing_ ? n : n - 1;
        for (; i < middleEnd; ++i) {
            const size_t found = find(i, text, pos, anywhere);
            if (found == npos) return false;
            pos = found + segments_[i].size();
        }
        if (trailing_) return true;
        if (i == n) return pos == text.size();  // one run, neither end free
        return text.size() >= pos + last.size() && text.substr(text.size() - last.size()) == last;
    }
    // The earliest start that begins a word leaves the most room for the
    // rest; so does the earliest place of every middle run.
    size_t at = find(0, text, 0, [&](size_t s) {
        if (!leading_ && !startsWord(text, s, first)) return false;
        return n > 1 || trailing_ || endsWord(text, s + first.size(), first);
    });
    if (at == npos) return false;
    if (n == 1) return true;
    size_t pos = at + first.size();
    for (size_t i = 1; i + 1 < n; ++i) {
        const size_t found = find(i, text, pos, anywhere);
        if (found == npos) return false;
        pos = found + segments_[i].size();
    }
    return find(n - 1, text, pos, [&](size_t s) { return trailing_ || endsWord(text, s + last.size(), last); }) != npos;
}

}  // namespace platform
