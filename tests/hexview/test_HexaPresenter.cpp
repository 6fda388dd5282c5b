/*
 * Exercises HexaPresenter without any window. A fixture builds a presenter over files in a scratch
 * folder, loads them by path, and then drives rows, fields, modes and the Edit/Modify/Cancel
 * button the way the widgets would. Loading fills the grids and leaves the fields disabled.
 * Selecting a row copies its bytes into the sixteen fields, Edit enables them, and the second
 * press writes the row back to the file. That write happens only when every field fits a byte and
 * the file shown is still the same one. TestDesktop records alerts, beeps and sounds, so each test
 * can check what the user would have been told.
 */
#include "app/Sounds.h"
#include "hexview/HexTestFiles.h"
#include "hexview/HexaPresenter.h"
#include "hexview/NumberModes.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "support/Fakes.h"
#include "support/PermissionsBind.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace res = app::res;

using namespace hexview;

namespace {

using M = NumberModes;

// Reads the whole file and hashes it with SHA-256, so a test can tell whether a write left every
// byte as it was without keeping a copy.
QByteArray hashOf(const std::string& path) {
    const std::string s = hextest::readAll(path);
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256);
}

class HexaPresenterTest : public ::testing::Test {
protected:
    // Calls res::forgetSounds at both ends of each test, so no sound state it clears carries over
    // from one test to the next.
    void SetUp() override { res::forgetSounds(); }
    void TearDown() override { res::forgetSounds(); }
    // Loads a path the way a tree selection does: the path becomes a FolderItem, and DisplayHexa
    // is given the HeldItem found for it.
    void load(const std::string& path) {
        const platform::FolderItem item(path);
        view.DisplayHexa(platform::HeldItem::byPath(item));
    }
    // Collects all kFields field texts in order, so a test can compare the whole row of fields at
    // once.
    std::vector<QString> fields() const {
        std::vector<QString> out;
        for (int i = 0; i < HexaPresenter::kFields; ++i) out.push_back(view.field(i));
        return out;
    }
    // Members are built in this order and destroyed in reverse, so the presenter goes before its
    // scratch folder and the desktop fake.
    TestDesktop desktop;
    hextest::Folder dir;
    HexaPresenter view;
};

// Seventeen bytes of 'q' make two rows, and the second holds a single byte, 0x71.
TEST_F(HexaPresenterTest, LoadLaysOutRowsAndDisablesTheFields) {
    load(dir.file("f17", std::string(17, 'q')));
    EXPECT_EQ(view.Rows(), 2);
    EXPECT_FALSE(view.fieldsEnabled());
    EXPECT_FALSE(view.editEnabled());
    // addressText turns a 1-based row into the offset of its first byte, (row - 1) * 16, in hex
    // with at least eight digits. Row 2 is offset 16, "00000010", and row 2^28/16 + 1 is offset
    // 2^28, "10000000"; a row starting at 4 GiB needs nine digits.
    EXPECT_EQ(HexaPresenter::addressText(2), "00000010");
    EXPECT_EQ(HexaPresenter::addressText(268435456 / 16 + 1), "10000000");
    EXPECT_EQ(HexaPresenter::addressText((std::int64_t{4} << 30) / 16 + 1), "100000000") << "grows past 8 digits";

    view.selectRow(2);
    EXPECT_EQ(view.field(0), "71");
    // Only one byte of row 2 exists, so field 1 stays empty in hex mode but reads 0 once the mode
    // is decimal.
    EXPECT_EQ(view.field(1), "");
    EXPECT_TRUE(view.editEnabled());
    view.ModeBtn_Action(M::Decimal);
    view.selectRow(2);
    EXPECT_EQ(view.field(1), "0") << "past the end reads 0 in decimal";
    // Row 0 is no row: every field clears and Edit is disabled again.
    view.selectRow(0);
    EXPECT_EQ(fields(), std::vector<QString>(16));
    EXPECT_FALSE(view.editEnabled());
}

// A folder, a FIFO and a path that does not exist each give zero rows and never emit loaded. An
// existing empty file also has zero rows but does emit it, and an empty HeldItem is accepted as
// well.
TEST_F(HexaPresenterTest, FoldersEmptyFilesAndFifosLeaveNoRows) {
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int loads = 0;
    QObject::connect(&view, &HexaPresenter::loaded, [&] { ++loads; });
    for (const std::string& p : {dir.path(), fifo, dir.path() + "/missing"}) {
        load(p);
        EXPECT_EQ(view.Rows(), 0) << p;
    }
    EXPECT_EQ(loads, 0) << "nothing loaded, nothing repainted";
    load(dir.file("empty", ""));
    EXPECT_EQ(view.Rows(), 0);
    EXPECT_EQ(loads, 1) << "an empty file is a load all the same";
    view.DisplayHexa(platform::HeldItem());
    EXPECT_EQ(view.Rows(), 0);
}

// Every byte value from hextest::allBytes is loaded in each mode, and each row is put through Edit
// then Modify with its fields untouched. The file's SHA-256 must match the one taken before, so
// parsing a field and writing it back gives the same byte in hexa, decimal and ASCII alike, with
// no alert raised.
TEST_F(HexaPresenterTest, UntouchedModifyRewritesTheSameBytesInEveryMode) {
    const std::string p = dir.file("all", hextest::allBytes());
    const QByteArray before = hashOf(p);
    for (M::Mode mode : {M::Hexa, M::Decimal, M::Ascii}) {
        SCOPED_TRACE("mode " + M::name(mode).toStdString());
        // A fresh presenter per mode, so one mode's edit state cannot leak into the next.
        HexaPresenter v;
        const platform::FolderItem item(p);
        v.DisplayHexa(platform::HeldItem::byPath(item));
        v.ModeBtn_Action(mode);
        // A row stops its mode's walk, never the other modes'.
        [&] {
            for (std::int64_t row = 1; row <= v.Rows(); ++row) {
                v.selectRow(row);
                v.EditBtn_Action(true);
                ASSERT_TRUE(v.FlagEdit);
                ASSERT_EQ(v.editCaption(), "Modify");
                v.EditBtn_Action(true);
                ASSERT_FALSE(v.FlagEdit) << " row " << row;
                ASSERT_EQ(v.editCaption(), "Edit");
            }
        }();
        EXPECT_EQ(hashOf(p), before);
    }
    EXPECT_TRUE(desktop.alerts.messages.empty());
}

TEST_F(HexaPresenterTest, TypedValuesAreWrittenAndTheGridsShowThem) {
    const std::string p = dir.file("f", std::string(32, '\0'));
    load(p);
    view.selectRow(2);
    view.EditBtn_Action(true);
    // While editing, the fields are enabled, the grids are not, and Cancel is available; Modify
    // turns each of these back.
    EXPECT_TRUE(view.fieldsEnabled());
    EXPECT_FALSE(view.gridsEnabled());
    EXPECT_TRUE(view.cancelEnabled());
    // Row 2 covers offsets 16 to 31 of the 32 zero bytes. Fields 0 to 2 are typed in hex as "A",
    // "f" and an empty field that writes 0; then the mode turns decimal and field 3 gets "7". The
    // write gives 0A 0F 00 07 at offsets 16 to 19, row 1 stays untouched, and rowBytes reads the
    // new byte back.
    view.HexEdit_TextChange(0, "A");
    view.HexEdit_TextChange(1, "f");
    view.HexEdit_TextChange(2, "");
    view.ModeBtn_Action(M::Decimal);  // the mode may change while editing
    view.HexEdit_TextChange(3, "7");
    view.EditBtn_Action(true);
    EXPECT_FALSE(view.FlagEdit);
    EXPECT_FALSE(view.fieldsEnabled());
    EXPECT_TRUE(view.gridsEnabled());
    EXPECT_FALSE(view.cancelEnabled());
    EXPECT_TRUE(view.editEnabled());
    const std::string data = hextest::readAll(p);
    EXPECT_EQ(data.substr(16, 4), std::string("\x0A\x0F\x00\x07", 4));
    EXPECT_EQ(data.substr(0, 16), std::string(16, '\0'));
    std::uint8_t row[16];
    ASSERT_EQ(view.rowBytes(2, row), 16);
    EXPECT_EQ(row[0], 0x0A) << "the grids show what the file now holds";
}

// For each mode, field i is typed as given and the row is written. The byte cells of row 1 must
// then show each field's text as typed, not reformatted: "0041" stays "0041" in hexa, while
// decimal "010" and ASCII "A" are shown in hex as "A" and "41". The untouched last byte shows "00"
// in hexa and "0" in the other modes.
TEST_F(HexaPresenterTest, AfterAWriteTheCellsShowWhatWasWrittenAsTyped) {
    using Cells = HexaPresenter::Cells;
    struct Typed {
        QString field, byteCell, charCell;
    };
    struct Case {
        M::Mode mode;
        std::vector<Typed> typed;   // fields 0, 1, ...; the rest written untouched
        QString untouchedByteCell;  // what an untouched zero byte's cell then shows
    } cases[] = {
        {M::Hexa,
         {{"A", "A", M::chr(10)},
          {"f", "f", M::chr(15)},
          {"", "", M::chr(0)},
          {"7e", "7e", "~"},
          {"0041", "0041", "A"}},
         "00"},
        {M::Decimal,
         {{"7", "7", M::chr(7)}, {"010", "A", M::chr(10)}, {"65", "41", "A"}, {"255", "FF", M::chr(255)}},
         "0"},
        {M::Ascii, {{"A", "41", "A"}, {M::chr(7), "7", M::chr(7)}, {M::chr(200), "C8", M::chr(200)}}, "0"},
    };
    // The lambda lets an ASSERT end one case and go on with the next; each case gets its own
    // folder and presenter.
    for (const Case& c : cases) {
        [&] {
            SCOPED_TRACE("mode " + M::name(c.mode).toStdString());
            hextest::Folder sub;
            // Twenty zero bytes: row 1 is a full sixteen, and row 2 keeps four bytes that nothing
            // writes.
            const std::string p = sub.file("f", std::string(20, '\0'));
            HexaPresenter v;
            const platform::FolderItem item(p);
            v.DisplayHexa(platform::HeldItem::byPath(item));
            v.ModeBtn_Action(c.mode);
            v.selectRow(1);
            v.EditBtn_Action(true);
            for (std::size_t i = 0; i < c.typed.size(); ++i) v.HexEdit_TextChange(int(i), c.typed[i].field);
            v.EditBtn_Action(true);
            ASSERT_FALSE(v.FlagEdit);
            std::array<QString, 16> bytes, chars;
            ASSERT_EQ(v.rowCells(1, Cells::Bytes, bytes), 16);
            ASSERT_EQ(v.rowCells(1, Cells::Characters, chars), 16);
            for (std::size_t i = 0; i < c.typed.size(); ++i) {
                EXPECT_EQ(bytes[i], c.typed[i].byteCell) << "field " << i;
                EXPECT_EQ(chars[i], c.typed[i].charCell) << "field " << i;
            }
            EXPECT_EQ(bytes[15], c.untouchedByteCell);
            EXPECT_EQ(chars[15], M::chr(0)) << "the character of code 0, not the dot a load shows";
            // Other rows keep what a load shows.
            ASSERT_EQ(v.rowCells(2, Cells::Bytes, bytes), 4);
            ASSERT_EQ(v.rowCells(2, Cells::Characters, chars), 4);
            EXPECT_EQ(bytes[0], "00");
            EXPECT_EQ(chars[0], ".");
            // The fields read the row again from its cells.
            v.selectRow(2);
            v.selectRow(1);
            // After reselecting, hexa fields are refilled from the cells and so keep the typed
            // text; in decimal and ASCII only field 0 is checked, as 7 and A.
            if (c.mode == M::Hexa) {
                for (std::size_t i = 0; i < c.typed.size(); ++i) EXPECT_EQ(v.field(int(i)), c.typed[i].byteCell) << i;
            } else {
                EXPECT_EQ(v.field(0), c.mode == M::Decimal ? "7" : "A");
            }
            // A new load shows the file as a load does.
            v.DisplayHexa(platform::HeldItem::byPath(item));
            ASSERT_EQ(v.rowCells(1, Cells::Bytes, bytes), 16);
            // The reload formats byte 15 as a load does, "00", where the written cell showed
            // c.untouchedByteCell.
            EXPECT_EQ(bytes[15], "00");
        }();
    }
}

// In decimal, 300 cannot be a byte, so the row is refused whole: field 0's 66 is not written
// either, and the presenter stays in edit with a beep first among two alert events. Once 300
// becomes 98, the write puts 'B' (66) at offset 0 and 'b' (98) at offset 5.
TEST_F(HexaPresenterTest, ARowWithAValueOutsideAByteIsRefusedWhole) {
    const std::string p = dir.file("f", std::string(16, 'a'));
    load(p);
    view.ModeBtn_Action(M::Decimal);
    view.selectRow(1);
    view.EditBtn_Action(true);
    view.HexEdit_TextChange(0, "66");
    view.HexEdit_TextChange(5, "300");
    view.EditBtn_Action(true);
    EXPECT_EQ(hextest::readAll(p), std::string(16, 'a')) << "not even the valid field";
    EXPECT_TRUE(view.FlagEdit) << "stays editing so the value can be fixed";
    EXPECT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events.front(), "beep");
    view.HexEdit_TextChange(5, "98");
    view.EditBtn_Action(true);
    EXPECT_FALSE(view.FlagEdit);
    EXPECT_EQ(hextest::readAll(p), "Baaaabaaaaaaaaaa");
}

// In ASCII mode a typed character is written as its Mac Roman byte. U+4E2D has none, so nothing is
// written and editing goes on, while U+2022 is stored at offset 1 as byte 0xA5.
TEST_F(HexaPresenterTest, CharacterOutsideMacRomanIsRefused) {
    const std::string p = dir.file("f", "abcd");
    load(p);
    view.ModeBtn_Action(M::Ascii);
    view.selectRow(1);
    view.EditBtn_Action(true);
    view.HexEdit_TextChange(1, QString(QChar(0x4E2D)));
    view.EditBtn_Action(true);
    EXPECT_EQ(hextest::readAll(p), "abcd");
    EXPECT_TRUE(view.FlagEdit);
    view.HexEdit_TextChange(1, QString(QChar(0x2022)));
    view.EditBtn_Action(true);
    EXPECT_EQ(hextest::readAll(p), std::string("a\xA5"
                                               "cd",
                                               4));
}

// The presenter writes to the file it loaded, wherever it is now, not to whatever now has its
// path. After the move, field 0's 7A lands as 'z' at offset 16 of the moved file, and the new file
// named f keeps its 32 'n' bytes.
TEST_F(HexaPresenterTest, FileMovedAfterDisplayIsWrittenWhereItNowIs) {
    const std::string p = dir.file("f", std::string(32, 'a'));
    load(p);
    view.selectRow(2);
    view.EditBtn_Action(true);
    // Moved to another folder, and a file of the old name made in its place.
    hextest::Folder elsewhere;
    const std::string moved = elsewhere.path() + "/moved";
    ASSERT_EQ(::rename(p.c_str(), moved.c_str()), 0);
    dir.file("f", std::string(32, 'n'));
    view.HexEdit_TextChange(0, "7A");
    view.EditBtn_Action(true);
    // The streamed message is evaluated only if the expectation fails, that is only when messages
    // is non-empty, so at(0) cannot throw here.
    EXPECT_TRUE(desktop.alerts.messages.empty()) << desktop.alerts.messages.at(0).toStdString();
    EXPECT_FALSE(view.FlagEdit);
    EXPECT_EQ(hextest::readAll(moved), std::string(16, 'a') + "z" + std::string(15, 'a')) << "the very file shown";
    EXPECT_EQ(hextest::readAll(p), std::string(32, 'n')) << "the new file of the old name is not touched";
}

// Each case changes the file between Edit and Modify. Deleting it, renaming another file over its
// path or replacing it by a symbolic link all count as the shown file gone; a new modification
// time or a larger size counts as changed. Either way the file stays as the change left it,
// editing goes on, exactly one message is shown, and field 0 keeps the typed 00.
TEST_F(HexaPresenterTest, FileGoneOrChangedAfterDisplayIsNotWrittenAndSaysWhy) {
    const char* const gone = "This row was not written: the file shown no longer exists.";
    const char* const changed = "This row was not written: the file has changed since it was shown.";
    struct Case {
        const char* what;
        void (*change)(const std::string& path, const std::string& dir);
        const char* message;
    } cases[] = {
        {"deleted", [](const std::string& p, const std::string&) { ::unlink(p.c_str()); }, gone},
        {"replaced by another file",
         [](const std::string& p, const std::string& d) {
             const std::string other = d + "/other";
             { std::ofstream(other, std::ios::binary) << std::string(16, 'b'); }
             ::rename(other.c_str(), p.c_str());
         },
         gone},
        {"turned into a link to another file",
         [](const std::string& p, const std::string& d) {
             const std::string target = d + "/target";
             { std::ofstream(target, std::ios::binary) << std::string(16, 't'); }
             ::unlink(p.c_str());
             ::symlink(target.c_str(), p.c_str());
         },
         gone},
        {"rewritten in place",
         [](const std::string& p, const std::string&) {
             // Access time is left alone with UTIME_OMIT and the modification time is set to
             // 1000000 seconds past the epoch, so only the timestamp differs while the sixteen
             // bytes stay the same.
             timespec t[2] = {{0, UTIME_OMIT}, {1000000, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), t, 0);
         },
         changed},
        {"grown", [](const std::string& p, const std::string&) { ::truncate(p.c_str(), 20); }, changed},
    };
    for (const Case& c : cases) {
        [&] {
            SCOPED_TRACE(c.what);
            hextest::Folder sub;
            const std::string p = sub.file("f", std::string(16, 'a'));
            HexaPresenter v;
            const platform::FolderItem item(p);
            v.DisplayHexa(platform::HeldItem::byPath(item));
            v.selectRow(1);
            v.EditBtn_Action(true);
            c.change(p, sub.path());
            // Read after the change, so the check is that the refused write added nothing to
            // whatever the change left.
            const std::string before = hextest::readAll(p);
            // The desktop fake is shared by every case, so messages from earlier cases are dropped
            // before this write.
            desktop.alerts.messages.clear();
            v.HexEdit_TextChange(0, "00");
            v.EditBtn_Action(true);
            EXPECT_EQ(hextest::readAll(p), before);
            EXPECT_TRUE(v.FlagEdit);
            ASSERT_EQ(desktop.alerts.messages.size(), 1u);
            EXPECT_EQ(desktop.alerts.messages[0], QString::fromUtf8(c.message));
            EXPECT_EQ(v.field(0), "00") << "no cell or field changes";
        }();
    }
}

// A process that bypasses file permissions could still write a 0444 file, so the test runs only
// when PermissionsBind takes that right away. The refused write beeps once, shows the
// authorization message and keeps the presenter editing.
TEST_F(HexaPresenterTest, ReadOnlyFileBeepsAndStaysEditing) {
    PermissionsBind bind;
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to write past permissions";
    const std::string p = dir.file("ro", std::string(16, 'a'));
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    load(p);
    view.selectRow(1);
    view.EditBtn_Action(true);
    view.HexEdit_TextChange(0, "00");
    view.EditBtn_Action(true);
    EXPECT_EQ(hextest::readAll(p), std::string(16, 'a'));
    EXPECT_TRUE(view.FlagEdit);
    EXPECT_EQ(desktop.alerts.beeps, 1);
    EXPECT_EQ(desktop.alerts.messages.at(0),
              "This row was not written: you have not authorizations to modify the file.");
}

// Edit pressed with false inspects instead of editing: the caption turns to an ellipsis, Edit is
// disabled but Cancel is not, and the inspector shows field 0, 'A' as decimal 065. The inspector
// follows focus ('D' in field 3 shows as 44) but not typing. Cancel empties the fields and the
// inspector and keeps row 1 selected.
TEST_F(HexaPresenterTest, InspectingWithoutPermissionAndCancel) {
    load(dir.file("f", "ABCDEFGHIJKLMNOP"));
    view.selectRow(1);
    view.EditBtn_Action(false);
    EXPECT_FALSE(view.FlagEdit);
    EXPECT_EQ(view.editCaption(), "…");
    EXPECT_FALSE(view.editEnabled());
    EXPECT_TRUE(view.cancelEnabled());
    EXPECT_EQ(view.inspector()[ByteInspector::Decimal], "065") << "field 0 got the focus";
    view.HexEdit_TextChange(0, "42");
    EXPECT_EQ(view.inspector()[ByteInspector::Decimal], "065") << "typing does not update it while inspecting";
    view.HexEdit_GotFocus(3);
    EXPECT_EQ(view.inspector()[ByteInspector::Hexa], "44");
    view.CancelBtn_Action();
    EXPECT_EQ(fields(), std::vector<QString>(16));
    EXPECT_EQ(view.inspector(), ByteInspector::Texts{});
    EXPECT_EQ(view.editCaption(), "Edit");
    EXPECT_FALSE(view.editEnabled());
    EXPECT_TRUE(view.gridsEnabled());
    EXPECT_EQ(view.selectedRow(), 1);
}

// While editing, the inspector follows each change: "1" reads as 01, and "1F" (31) as binary
// 00011111, octal 0037, hex 1F, decimal 031 and the character of code 31.
TEST_F(HexaPresenterTest, TypingShowsTheValueWhileEditing) {
    load(dir.file("f", std::string(16, 'a')));
    view.selectRow(1);
    view.EditBtn_Action(true);
    view.HexEdit_TextChange(0, "1");
    EXPECT_EQ(view.inspector()[ByteInspector::Hexa], "01");
    view.HexEdit_TextChange(0, "1F");
    EXPECT_EQ(view.inspector(), (ByteInspector::Texts{"00011111", "0037", "1F", "031", QString(QChar(31))}));
}

// Switching mode rewrites every field in the new base: 00 0A 41 FF become 000 010 065 255 in
// decimal, and the empty field 4 becomes 000. The inspector shows CurrentField, so after focus
// moves to field 2 it shows 'A'. Choosing the mode already in use leaves it unchanged.
TEST_F(HexaPresenterTest, ModeChangesConvertTheFieldsAndRefreshTheInspector) {
    load(dir.file("f", std::string("\x00\x0A\x41\xFF", 4)));
    view.selectRow(1);
    view.ModeBtn_Action(M::Decimal);
    EXPECT_EQ(view.field(0), "000");
    EXPECT_EQ(view.field(1), "010");
    EXPECT_EQ(view.field(2), "065");
    EXPECT_EQ(view.field(3), "255");
    EXPECT_EQ(view.field(4), "000") << "empty fields too";
    EXPECT_EQ(view.inspector()[ByteInspector::Decimal], "000") << "from field CurrentField (0)";
    view.HexEdit_GotFocus(2);
    view.ModeBtn_Action(M::Hexa);
    EXPECT_EQ(view.field(1), "0A");
    EXPECT_EQ(view.field(3), "FF");
    EXPECT_EQ(view.inspector()[ByteInspector::Ascii], "A");
    const auto before = view.inspector();
    view.ModeBtn_Action(M::Hexa);
    EXPECT_EQ(view.inspector(), before);
}

// In the default hexa mode, G is refused, a lone Shift is ignored and b is accepted; only the
// refusal plays a sound, the Basso resource.
TEST_F(HexaPresenterTest, RefusedKeysPlayBasso) {
    EXPECT_EQ(view.HexEdit_KeyDown(Qt::Key_G, Qt::NoModifier, "g"), KeyFilter::Decision::Refuse);
    EXPECT_EQ(view.HexEdit_KeyDown(Qt::Key_Shift, Qt::ShiftModifier, ""), KeyFilter::Decision::Ignore);
    EXPECT_EQ(view.HexEdit_KeyDown(Qt::Key_B, Qt::NoModifier, "b"), KeyFilter::Decision::Accept);
    ASSERT_EQ(desktop.sounds->played.size(), 1u);
    EXPECT_EQ(desktop.sounds->played[0], res::Basso().get());
}

// 100 rows with 10 visible. The selection is clamped to 1..100, and the top row moves just enough
// to keep it in sight: row 16 puts the top at 7 (rows 7 to 16), and row 100 puts it at 91, the
// largest top with ten rows showing. setTopRow clamps to that value too.
TEST_F(HexaPresenterTest, SelectionMovesAndStaysInSight) {
    load(dir.file("f", std::string(16 * 100, 'x')));
    view.setVisibleRows(10);
    view.moveSelection(1);
    EXPECT_EQ(view.selectedRow(), 1);
    view.moveSelection(-1);
    EXPECT_EQ(view.selectedRow(), 1) << "no row above the first";
    view.moveSelection(15);
    EXPECT_EQ(view.selectedRow(), 16);
    EXPECT_EQ(view.topRow(), 7);
    view.moveSelection(1000);
    EXPECT_EQ(view.selectedRow(), 100);
    EXPECT_EQ(view.topRow(), 91);
    view.setTopRow(1000);
    EXPECT_EQ(view.topRow(), 91);
    view.moveSelection(-1000);
    EXPECT_EQ(view.topRow(), 1);
}

// A new load while inspecting must not leave endEdit with stale state: afterwards the grids and
// caption are back to normal, and selecting a row enables Edit.
TEST_F(HexaPresenterTest, EndEditLeavesNoTrapAfterANewFile) {
    load(dir.file("a", std::string(16, 'a')));
    view.selectRow(1);
    view.EditBtn_Action(false);  // inspecting
    load(dir.file("b", std::string(16, 'b')));
    view.endEdit();
    EXPECT_TRUE(view.gridsEnabled());
    EXPECT_FALSE(view.cancelEnabled());
    EXPECT_EQ(view.editCaption(), "Edit");
    view.selectRow(1);
    EXPECT_TRUE(view.editEnabled());
}

}  // namespace
