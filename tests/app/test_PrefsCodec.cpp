/*
 * Tests the preferences codec. encode writes the given three-character stamp and then the settings
 * in a fixed byte layout, refusing texts too long for their one-byte length. decode reads any byte
 * string back into settings, keeping defaults for whatever is missing. migrate rewrites files with
 * an older numeric stamp into the current layout. The tests compare exact bytes for defaults,
 * round-trip every field, cut files at every length and run a table of stamps and lengths through
 * migrate.
 */
#include "app/PrefsCodec.h"

#include <gtest/gtest.h>

using app::AppSettings;
using app::PrefsCodec;

namespace {

// Formats bytes as upper-case hex pairs separated by spaces, so byte expectations read as text;
// "\x0C\x06" gives "0C 06".
std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The default file is 42 bytes: the stamp passed in, then 39 bytes of settings.
TEST(PrefsCodec, DefaultsMakeTheFortyTwoByteFile) {
    auto bytes = PrefsCodec::encode(AppSettings{}, "135");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 42u);
    EXPECT_EQ(bytes->substr(0, 3), "135");
    EXPECT_EQ(hex(bytes->substr(3)),
              "0C 06 53 79 73 74 65 6D 01 01 01 99 99 99 FF FF FF FF FF FF 00 01 00 00 00 00 00 00 01 01 00 01 "
              "01 01 03 E8 01 00 00");
}

TEST(PrefsCodec, RoundTripKeepsEveryFieldIncludingNonAsciiText) {
    AppSettings s;
    s.DisplayFontSize = 14;
    s.DisplayFontName = "DéjàVu Sans – Ω";
    s.FlagNodeLines = false;
    s.FlagQuartz = false;
    s.DisplaySelectColor = 0x123456;
    s.DisplayOddLine = 0xABCDEF;
    s.DisplayEvenLine = 0x010203;
    s.ValueExpanderNode = 1;
    s.NodeActionFolder = 2;
    s.FlagInvisible = s.FlagModify = s.FlagDelete = s.FlagShellPath = s.FlagSizeFolder = true;
    s.ArrayLaunch = {"/usr/share/applications/gimp.desktop;GIMP", "/opt/Ünïcödé app;Ünïcödé"};
    s.FlagSoundVolume = false;
    s.ValueDataHexa = 2;
    s.FlagHexaDrawer = false;
    s.SizeMaxHexa = -2;
    s.FlagPassword = true;
    s.UserPwd = "$pbkdf2-sha256$1$c2FsdA==$record";
    auto bytes = PrefsCodec::encode(s, "135");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PrefsCodec::decode(*bytes), s);
}

TEST(PrefsCodec, PasswordFieldIsReadOnlyWhileTheFlagIsSet) {
    AppSettings s;
    s.UserPwd = "ignored";
    auto bytes = *PrefsCodec::encode(s, "135");
    EXPECT_EQ(bytes.back(), '\0') << "no password writes a single length byte 0";
    // Bytes after the flag are not a password when the flag is off.
    bytes.back() = 3;
    bytes += "abc";
    EXPECT_EQ(PrefsCodec::decode(bytes).UserPwd, "");

    // With the flag set and no password, decoding keeps the flag and gives an empty password.
    s.FlagPassword = true;
    s.UserPwd.clear();
    auto withFlag = *PrefsCodec::encode(s, "135");
    auto back = PrefsCodec::decode(withFlag);
    EXPECT_TRUE(back.FlagPassword);
    EXPECT_EQ(back.UserPwd, "");
}

// Each text has a one-byte length, so 255 bytes is the longest. At 256 encode returns nothing
// rather than writing a wrapped length.
TEST(PrefsCodec, OverlongTextsAreRefusedNotWrapped) {
    AppSettings font;
    font.DisplayFontName = std::string(256, 'a');
    EXPECT_FALSE(PrefsCodec::encode(font, "135"));
    font.DisplayFontName = std::string(255, 'a');
    EXPECT_TRUE(PrefsCodec::encode(font, "135"));

    AppSettings launch;
    launch.ArrayLaunch = {std::string(256, 'x')};
    EXPECT_FALSE(PrefsCodec::encode(launch, "135"));

    AppSettings pwd;
    pwd.FlagPassword = true;
    pwd.UserPwd = std::string(300, 'p');
    EXPECT_FALSE(PrefsCodec::encode(pwd, "135"));
}

// Every prefix of a full file decodes without failing, and every field the
// prefix holds whole comes back; the rest keep their defaults.
TEST(PrefsCodec, TruncatedFilesKeepDefaultsForMissingFields) {
    AppSettings s;
    s.DisplayFontName = "Noto";
    s.ArrayLaunch = {"/a;A", "/b;B"};
    s.FlagUpdate = false;
    s.FlagPassword = true;
    s.UserPwd = "record";
    const auto full = *PrefsCodec::encode(s, "135");
    for (std::size_t n = 0; n <= full.size(); ++n) {
        AppSettings got = PrefsCodec::decode(std::string_view(full).substr(0, n));
        // Shorter prefixes end before the four bytes of "Noto" after the stamp and the two bytes
        // before the name are complete.
        if (n < 3 + 1 + 1 + 4) {
            EXPECT_EQ(got.DisplayFontName, "System") << n;  // cut inside the name: default, not half a name
        }
        // Prefixes shorter than size minus 7 end before the flag byte, which precedes the length
        // byte and the six bytes of "record".
        if (n < full.size() - 1 - 6) {
            EXPECT_FALSE(got.FlagPassword) << n;
        }
        // A cut launcher entry is dropped, never read back as part of an entry.
        EXPECT_LE(got.ArrayLaunch.size(), 2u);
        for (const auto& e : got.ArrayLaunch) EXPECT_TRUE(e == "/a;A" || e == "/b;B") << n;
    }
    EXPECT_EQ(PrefsCodec::decode(full), s);
}

// Any nonzero boolean byte decodes as true, not only 1.
TEST(PrefsCodec, OddBooleanBytesReadAsTrue) {
    auto bytes = *PrefsCodec::encode(AppSettings{}, "135");
    bytes[3 + 1 + 7] = 7;  // tree lines
    EXPECT_TRUE(PrefsCodec::decode(bytes).FlagNodeLines);
    bytes[3 + 1 + 7] = 0;
    EXPECT_FALSE(PrefsCodec::decode(bytes).FlagNodeLines);
}

struct MigrationCase {
    const char* name;
    std::string file;
    // Whether migrate is to return a rewritten file.
    bool patched;
};

// Builds a file of the given length starting with the stamp and filled with 0x11, so copied bytes
// stand apart from patched ones.
std::string oldFile(const char* stamp, std::size_t length) {
    std::string f(stamp);
    f.resize(length, '\x11');
    return f;
}

TEST(PrefsCodec, MigrationTable) {
    // Digit stamps 134 and 099 on files of 34 bytes or more are patched. The current stamp, a
    // higher one, non-digit stamps and files of 33 bytes or fewer are left alone.
    const MigrationCase cases[] = {
        {"stamp 134, shortest old file", oldFile("134", 34), true},
        {"stamp 134, default old file", oldFile("134", 40), true},
        {"stamp 099 with launcher entries", oldFile("099", 90), true},
        {"stamp 135 is current", oldFile("135", 42), false},
        {"stamp 200 is current", oldFile("200", 42), false},
        {"not digits", oldFile("v13", 42), false},
        {"digit then letters", oldFile("1ab", 42), false},
        {"too short to be an old file", oldFile("100", 33), false},
        {"shorter than a stamp", std::string("12"), false},
        {"empty", std::string(), false},
    };
    for (const auto& c : cases) {
        // The lambda lets a failed ASSERT end just this case and go on to the next.
        [&] {
            auto out = PrefsCodec::migrate(c.file, "135");
            EXPECT_EQ(bool(out), c.patched) << c.name;
            if (!out) return;
            // A patched file has its last four bytes replaced by six and its stamp set to the
            // current one; the bytes from 3 to size minus 4 are copied unchanged. For example, 40
            // bytes become 42.
            ASSERT_EQ(out->size(), c.file.size() + 2) << c.name;
            EXPECT_EQ(out->substr(0, 3), "135");
            EXPECT_EQ(hex(out->substr(c.file.size() - 4)), "01 03 E8 01 00 00") << c.name;
            EXPECT_EQ(out->substr(3, c.file.size() - 7), c.file.substr(3, c.file.size() - 7)) << c.name;
        }();
    }
}

TEST(PrefsCodec, MigratedFileLoadsTheFourPatchedSettings) {
    // A current default file without its last six bytes plus four old ones is
    // what the old layout wrote; after the patch it reads as current.
    auto current = *PrefsCodec::encode(AppSettings{}, "135");
    // The 42 default bytes minus six plus four zeros make a 40-byte file in the old layout.
    std::string old = current.substr(0, current.size() - 6) + std::string("\x00\x00\x00\x00", 4);
    old.replace(0, 3, "134");
    auto patched = PrefsCodec::migrate(old, "135");
    ASSERT_TRUE(patched);
    AppSettings s = PrefsCodec::decode(*patched);
    EXPECT_TRUE(s.FlagLimitHexa);
    EXPECT_EQ(s.SizeMaxHexa, 1000);
    EXPECT_TRUE(s.FlagUpdate);
    EXPECT_FALSE(s.FlagPassword);
    EXPECT_EQ(s.UserPwd, "");
}

}  // namespace
