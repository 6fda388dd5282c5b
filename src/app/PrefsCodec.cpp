/*
 * Turns AppSettings into the preferences file's bytes and back, and patches files of the old
 * layout. Writer appends fields in file order, and Reader walks the same order with one cursor.
 * Nothing in the file marks where a field begins, so encode and decode must list the fields
 * identically. migrate rewrites an old file's tail and stamp so that decode can read it in the
 * current layout.
 */
#include "app/PrefsCodec.h"

#include "platform/system/ByteOrder.h"

#include <cctype>

namespace app {

namespace {

class Writer {
public:
    void byte(std::uint32_t v) { out_.push_back(static_cast<char>(v & 0xFF)); }
    void boolean(bool b) { byte(b ? 1 : 0); }
    void colour(std::uint32_t rgb) { platform::bytes::appendBe24(out_, rgb); }
    void int16(std::int16_t v) { platform::bytes::appendBe16(out_, static_cast<std::uint16_t>(v)); }
    // A length byte, then the text. A text over 255 bytes writes nothing and returns false, which
    // encode turns into failure.
    bool counted(std::string_view text) {
        if (text.size() > PrefsCodec::kMaxCountedText) return false;
        byte(static_cast<std::uint32_t>(text.size()));
        out_.append(text);
        return true;
    }
    void raw(std::string_view text) { out_.append(text); }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Each read either yields the field or leaves the caller's default in place.
class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}
    bool skip(std::size_t n) {
        // pos_ never passes the end, so this difference cannot wrap. On a shortfall the cursor
        // jumps to the end. Every later read then fails too, instead of reading a field from a
        // shifted position.
        if (b_.size() - pos_ < n) {
            pos_ = b_.size();
            return false;
        }
        pos_ += n;
        return true;
    }
    bool byte(std::uint8_t& v) {
        if (pos_ >= b_.size()) return false;
        v = static_cast<std::uint8_t>(b_[pos_++]);
        return true;
    }
    void intByte(std::int32_t& dst) {
        std::uint8_t v;
        if (byte(v)) dst = v;
    }
    void boolean(bool& dst) {
        std::uint8_t v;
        if (byte(v)) dst = v != 0;
    }
    void colour(std::uint32_t& dst) {
        if (b_.size() - pos_ < 3) {
            pos_ = b_.size();
            return;
        }
        dst = platform::bytes::be24(b_, pos_);
        pos_ += 3;
    }
    void int16(std::int16_t& dst) {
        if (b_.size() - pos_ < 2) {
            pos_ = b_.size();
            return;
        }
        dst = static_cast<std::int16_t>(platform::bytes::be16(b_, pos_));
        pos_ += 2;
    }
    // A counted text cut short by the end of the file is dropped whole:
    // half a font name or half a launcher path is worse than the default.
    bool counted(std::string& dst) {
        std::uint8_t n;
        if (!byte(n)) return false;
        if (b_.size() - pos_ < n) {
            pos_ = b_.size();
            return false;
        }
        dst.assign(b_.substr(pos_, n));
        pos_ += n;
        return true;
    }

private:
    std::string_view b_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> PrefsCodec::encode(const AppSettings& s, std::string_view stamp) {
    Writer w;
    // The first three bytes are the stamp, which stampNumber later reads as digits.
    w.raw(stamp.substr(0, 3));
    w.byte(static_cast<std::uint32_t>(s.DisplayFontSize));
    if (!w.counted(s.DisplayFontName)) return std::nullopt;
    w.boolean(s.FlagNodeLines);
    w.boolean(s.FlagWholeLine);
    w.boolean(s.FlagQuartz);
    w.colour(s.DisplaySelectColor);
    w.colour(s.DisplayOddLine);
    w.colour(s.DisplayEvenLine);
    w.byte(static_cast<std::uint32_t>(s.ValueExpanderNode));
    w.byte(static_cast<std::uint32_t>(s.NodeActionFolder));
    w.boolean(s.FlagInvisible);
    w.boolean(s.FlagModify);
    w.boolean(s.FlagDelete);
    w.boolean(s.FlagShellPath);
    w.boolean(s.FlagSizeFolder);
    if (s.ArrayLaunch.size() > 255) return std::nullopt;
    w.byte(static_cast<std::uint32_t>(s.ArrayLaunch.size()));
    // The entries follow the count byte, each a counted text. Any entry over 255 bytes fails the
    // whole encode.
    for (const auto& entry : s.ArrayLaunch)
        if (!w.counted(entry)) return std::nullopt;
    w.boolean(s.FlagSoundVolume);
    w.boolean(s.FlagUpdateVolume);
    w.byte(static_cast<std::uint32_t>(s.ValueDataHexa));
    w.boolean(s.FlagInfoDrawer);
    w.boolean(s.FlagHexaDrawer);
    w.boolean(s.FlagLimitHexa);
    w.int16(s.SizeMaxHexa);
    w.boolean(s.FlagUpdate);
    w.boolean(s.FlagPassword);
    // A zero length byte stands for no password. With the flag on and an empty UserPwd, decode
    // reads that zero back as an empty record, which verify takes for the empty password.
    if (s.FlagPassword && !s.UserPwd.empty()) {
        if (!w.counted(s.UserPwd)) return std::nullopt;
    } else {
        w.byte(0);
    }
    return w.take();
}

AppSettings PrefsCodec::decode(std::string_view bytes) {
    AppSettings s;
    Reader r(bytes);
    // The stamp is skipped, not checked; stampNumber and migrate deal with it.
    r.skip(3);
    r.intByte(s.DisplayFontSize);
    r.counted(s.DisplayFontName);
    r.boolean(s.FlagNodeLines);
    r.boolean(s.FlagWholeLine);
    r.boolean(s.FlagQuartz);
    r.colour(s.DisplaySelectColor);
    r.colour(s.DisplayOddLine);
    r.colour(s.DisplayEvenLine);
    r.intByte(s.ValueExpanderNode);
    r.intByte(s.NodeActionFolder);
    r.boolean(s.FlagInvisible);
    r.boolean(s.FlagModify);
    r.boolean(s.FlagDelete);
    r.boolean(s.FlagShellPath);
    r.boolean(s.FlagSizeFolder);
    std::uint8_t count = 0;
    // A missing count byte leaves ArrayLaunch empty. An entry cut short ends the list but keeps
    // the entries already read.
    if (r.byte(count)) {
        for (unsigned i = 0; i < count; ++i) {
            std::string entry;
            if (!r.counted(entry)) break;
            s.ArrayLaunch.push_back(std::move(entry));
        }
    }
    r.boolean(s.FlagSoundVolume);
    r.boolean(s.FlagUpdateVolume);
    r.intByte(s.ValueDataHexa);
    r.boolean(s.FlagInfoDrawer);
    r.boolean(s.FlagHexaDrawer);
    r.boolean(s.FlagLimitHexa);
    r.int16(s.SizeMaxHexa);
    r.boolean(s.FlagUpdate);
    // A file cut before this flag must not ask for a password it cannot hold.
    bool password = false;
    r.boolean(password);
    s.FlagPassword = password;
    if (s.FlagPassword) {
        std::string record;
        if (r.counted(record)) s.UserPwd = std::move(record);
    }
    return s;
}

std::optional<int> PrefsCodec::stampNumber(std::string_view bytes) {
    if (bytes.size() < 3) return std::nullopt;
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (!std::isdigit(c)) return std::nullopt;
        // For example, "134" gives 1, then 13, then 134. A non-digit among the three gives
        // nullopt.
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<std::string> PrefsCodec::migrate(std::string_view bytes, std::string_view stamp) {
    auto n = stampNumber(bytes);
    if (!n || *n >= kFirstCurrentStamp) return std::nullopt;
    if (bytes.size() < kShortestOldFile) return std::nullopt;
    // The old file's last four bytes are dropped and the six patch bytes are added, so a 34-byte
    // file becomes 36 bytes.
    std::string out(bytes.substr(0, bytes.size() - 4));
    // Size limit on, 1000 thousand bytes, update check on, no password.
    static constexpr char kPatch[] = {1, 3, static_cast<char>(0xE8), 1, 0, 0};
    out.append(kPatch, sizeof kPatch);
    // With the current stamp in place, stampNumber no longer reports an old file, so a second
    // migrate leaves the result alone.
    out.replace(0, 3, stamp.substr(0, 3));
    return out;
}

}  // namespace app
