/*
 * Tests the values behind the preferences sheet. fromSettings fills the controls' texts,
 * checkboxes, popup rows and launcher rows from settings, and storeInto writes them back. Saving
 * untouched controls must change nothing, and numbers are parsed from text within limits. A popup
 * without a row keeps or resets its setting, and the password is never shown and is stored only as
 * a record. Launcher rows join path and name with a semicolon.
 */
#include "app/PasswordRecord.h"
#include "app/PrefsCodec.h"
#include "app/PrefsSheetValues.h"

#include <gtest/gtest.h>

using app::AppSettings;
using app::PasswordRecord;
using app::PrefsSheetValues;

namespace {

TEST(PrefsSheetValues, DefaultsOpenAsANewFileDescribes) {
    const PrefsSheetValues v = PrefsSheetValues::fromSettings(AppSettings{});
    EXPECT_EQ(v.FontMenu, "System");
    EXPECT_EQ(v.SizeMenu, "12");
    EXPECT_TRUE(v.QuartzCB);
    EXPECT_TRUE(v.LimitHexaCB);
    EXPECT_EQ(v.SizeEdit, "1000");
    EXPECT_FALSE(v.PasswordCB);
    EXPECT_TRUE(v.PwdEdit.isEmpty());
    EXPECT_TRUE(v.TheLaunchList.empty());
    EXPECT_EQ(v.DbleClicMenu, 1);
}

// Settings to sheet and back must change nothing, including a non-ASCII font name and a stored
// password record.
TEST(PrefsSheetValues, SavingUntouchedControlsKeepsEverySetting) {
    AppSettings s;
    s.DisplayFontName = "DejaVu Sans \xC3\x9C";
    s.DisplayFontSize = 13;
    s.FlagQuartz = false;
    s.ValueExpanderNode = 1;
    s.NodeActionFolder = 2;
    s.ValueDataHexa = 2;
    s.FlagDelete = true;
    s.SizeMaxHexa = 250;
    s.ArrayLaunch = {"/usr/bin/a;A", "/usr/bin/b;B"};
    s.FlagPassword = true;
    s.UserPwd = PasswordRecord::make("pw", "0123456789abcdef", 10);
    AppSettings after = s;
    PrefsSheetValues::fromSettings(s).storeInto(after);
    EXPECT_EQ(after, s);
}

// The size text keeps its leading digits, so "12ab" gives 12 and "0042" gives 42. A value past
// 32767 stores 32767, and an empty field or the limit switched off stores 0.
TEST(PrefsSheetValues, LimitOffStoresZeroAndSizeFieldTakesItsLeadingNumber) {
    struct Case {
        bool on;
        const char* text;
        int stored;
    } cases[] = {{false, "", 0},       {true, "", 0},      {true, "0042", 42},
                 {true, "9999", 9999}, {true, "12ab", 12}, {true, "99999999", 32767}};
    for (const auto& c : cases) {
        PrefsSheetValues v;
        v.LimitHexaCB = c.on;
        v.SizeEdit = c.text;
        AppSettings s;
        v.storeInto(s);
        EXPECT_EQ(s.FlagLimitHexa, c.on);
        EXPECT_EQ(s.SizeMaxHexa, c.stored) << c.text;
    }
}

// With no row chosen, the expander keeps 7 though no row matches it. The double-click setting
// becomes 0, and the empty font size and name become 12 and "System".
TEST(PrefsSheetValues, PopupWithNoRowKeepsItsSetting) {
    AppSettings s;
    s.ValueExpanderNode = 7;  // from a file the sheet did not write
    s.NodeActionFolder = 9;
    PrefsSheetValues v = PrefsSheetValues::fromSettings(s);
    v.NodeMenu = -1;
    v.DbleClicMenu = 0;
    v.SizeMenu.clear();
    v.FontMenu.clear();
    v.storeInto(s);
    EXPECT_EQ(s.ValueExpanderNode, 7);
    EXPECT_EQ(s.NodeActionFolder, 0);
    EXPECT_EQ(s.DisplayFontSize, 12);
    EXPECT_EQ(s.DisplayFontName, "System");
}

TEST(PrefsSheetValues, PasswordIsStoredOnlyAsARecord) {
    const std::string old = PasswordRecord::make("old", "0123456789abcdef", 10);
    AppSettings s;
    s.FlagPassword = true;
    s.UserPwd = old;

    PrefsSheetValues v = PrefsSheetValues::fromSettings(s);
    EXPECT_TRUE(v.PwdEdit.isEmpty()) << "a stored password is never shown";
    v.storeInto(s);
    EXPECT_EQ(s.UserPwd, old) << "an empty field keeps the stored password";

    // New text replaces the stored record with a record of that text and keeps the flag on.
    v.PwdEdit = QString::fromUtf8("n\xC3\xA9w secret");
    v.storeInto(s);
    EXPECT_TRUE(s.FlagPassword);
    EXPECT_TRUE(PasswordRecord::isRecord(s.UserPwd));
    EXPECT_TRUE(PasswordRecord::verify(s.UserPwd, QString::fromUtf8("n\xC3\xA9w secret")));
    EXPECT_EQ(s.UserPwd.find("secret"), std::string::npos);

    v.PasswordCB = false;
    v.PwdEdit.clear();
    v.storeInto(s);
    EXPECT_FALSE(s.FlagPassword);
    EXPECT_TRUE(s.UserPwd.empty()) << "switched off, the password is gone rather than waiting to come back";
}

// Each row is stored as path;name in row order, replacing the old list; an empty list clears it.
TEST(PrefsSheetValues, LauncherRowsBecomeEntriesInRowOrder) {
    AppSettings s;
    s.ArrayLaunch = {"/old;Old"};
    PrefsSheetValues v;
    v.TheLaunchList = {{"/usr/bin/c", "C"},
                       {"/usr/bin/a",
                        "\xC3\x89"
                        "diteur"}};
    v.storeInto(s);
    EXPECT_EQ(s.ArrayLaunch, (std::vector<std::string>{"/usr/bin/c;C",
                                                       "/usr/bin/a;\xC3\x89"
                                                       "diteur"}));
    v.TheLaunchList.clear();
    v.storeInto(s);
    EXPECT_TRUE(s.ArrayLaunch.empty());
}

// Only the first two semicolon-separated fields are shown, so "extra" is left out of the row.
TEST(PrefsSheetValues, StoredEntryWithSeparatorsShowsItsFirstTwoFields) {
    AppSettings s;
    s.ArrayLaunch = {"/usr/bin/x;X;extra"};
    const auto v = PrefsSheetValues::fromSettings(s);
    ASSERT_EQ(v.TheLaunchList.size(), 1u);
    EXPECT_EQ(v.TheLaunchList[0], (PrefsSheetValues::Row{"/usr/bin/x", "X"}));
}

}  // namespace
