/*
 * Drives the preferences sheet through the main window and checks what reaches the preferences
 * file, the tree, the launch submenu and the alerts. Each test's SetUp leaves a freshly written
 * defaults file on disk; runSheet registers a handler for the modal sheet, lets a test edit its
 * controls, then presses save or cancel. The test then compares the file's bytes with a layout
 * built by hand in Expected, or with the codec's encoding of the defaults. Further cases cover a
 * file that is missing or replaced by a folder or a FIFO, and the launch list's order, emptying
 * and triggering.
 */
#include "MainWindowTest.h"
#include "app/App.h"
#include "app/LaunchMenuItem.h"
#include "app/MyMenu.h"
#include "app/PasswordRecord.h"
#include "app/PrefsCodec.h"
#include "app/PrefsWindow.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/Quit.h"
#include "support/Fakes.h"
#include "support/OnDisk.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

using app::AppSettings;
using app::LaunchMenuItem;
using app::MyMenu;
using app::OptionLaunch;
using app::PasswordRecord;
using app::PrefsCodec;
using app::PrefsWindow;
using browser::MainWindow;
using browser::TreeAppearance;

namespace {

using testsupport::readAll;

// The file as the layout lays it out, written out field by field here rather
// than through the codec under test.
struct Expected {
    // Every expected file starts with this header string, the same one the tests pass to
    // PrefsCodec::encode.
    std::string bytes = "135";
    Expected& byte(int v) {
        // Only the low eight bits are kept, so byte(0x336699 >> 8) appends 0x66.
        bytes += char(v & 0xFF);
        return *this;
    }
    Expected& text(const std::string& t) {
        // A text field is its length as one byte, then its bytes as they stand, with no
        // terminator.
        byte(int(t.size()));
        bytes += t;
        return *this;
    }
    // Three bytes, high first: colour(0x336699) appends 0x33, 0x66, 0x99.
    Expected& colour(std::uint32_t c) { return byte(c >> 16).byte(c >> 8).byte(c); }
};

// Fixture whose SetUp leaves a defaults file on disk and whose TearDown empties the launch submenu
// of the shared menu.
class Prefs : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        MyMenu::instance();
        app.loadOrCreatePreferences();  // a new file with the defaults
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // The shared menu outlives each test, so launch entries one test adds would otherwise
        // still be in the submenu during the next.
        LaunchMenuItem::removeAll(OptionLaunch());
    }
    // Runs the preferences with `edit` acting on the shown sheet, then one of
    // its exit buttons.
    void runSheet(std::function<void(PrefsWindow*)> edit, bool save) {
        // Stays false if DisplayPrefs returns without showing the sheet, which fails the test
        // instead of letting its checks run on untouched settings.
        bool shown = false;
        whenModal("PrefsWindow", [&](QWidget* w) {
            shown = true;
            auto* sheet = static_cast<PrefsWindow*>(w);
            edit(sheet);
            // ExitBtn[1] saves and ExitBtn[0] cancels, as the save flag picks.
            sheet->ExitBtn[save ? 1 : 0]->click();
        });
        MainWindow::existing()->DisplayPrefs();
        EXPECT_TRUE(shown);
    }
    std::string executable(const std::string& name) {
        // A shell script in the test home folder, marked 0755 so it is executable when the
        // applications dialog hands it back.
        const std::string p = desktop.homePath() + "/" + name;
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), 0755);
        return p;
    }
    std::vector<QString> launchTexts() const {
        std::vector<QString> out;
        for (QAction* a : OptionLaunch()->actions()) out.push_back(a->text());
        return out;
    }
};

// Sets every control away from its default, then checks the file byte for byte, its owner-only
// mode, the applied settings, and that the file decodes back to them.
TEST_F(Prefs, SaveWritesExactlyTheChosenSettings) {
    app.DisplayFontName = "Ünïcode Sans";  // stored earlier, not installed here
    std::vector<std::string> apps;
    for (int i = 1; i <= 9; ++i) apps.push_back(executable("Prógram " + std::to_string(i)));
    // Queued answers for the applications dialog: each AddBtn click below takes the next one, so
    // nine clicks add all nine in order.
    for (const auto& a : apps) desktop.dialogs.applications.push_back(a);
    open();
    runSheet(
        [](PrefsWindow* s) {
            s->SizeMenu->setCurrentText("14");
            s->LinkCB->click();
            s->QuartzCB->click();
            s->NodeMenu->setCurrentIndex(1);
            s->DbleClicMenu->setCurrentIndex(2);
            s->DelCB->click();
            s->FolderCB->click();
            for (int i = 0; i < 9; ++i) s->AddBtn->click();
            s->HexaMenu->setCurrentIndex(2);
            s->DrawHexaCB->click();
            s->LimitHexaCB->click();  // the size limit off
            s->UpdateCB->click();
        },
        true);

    // Fields in file order, built by hand so that any change to the codec's layout shows up here.
    Expected e;
    e.byte(14).text("Ünïcode Sans").byte(0).byte(1).byte(0);
    e.colour(0x999999).colour(0xFFFFFF).colour(0xFFFFFF);
    e.byte(1).byte(2).byte(0).byte(0).byte(1).byte(0).byte(1);
    e.byte(9);
    // Each launch entry is its path and its name joined by a semicolon, the name being what
    // follows the last slash: .../Prógram 3 gives .../Prógram 3;Prógram 3.
    for (const auto& a : apps) e.text(a + ";" + a.substr(a.rfind('/') + 1));
    e.byte(1).byte(1).byte(2).byte(1).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0);
    EXPECT_EQ(readAll(desktop.prefsFile()), e.bytes);
    struct stat st {};
    ASSERT_EQ(::stat(desktop.prefsFile().c_str(), &st), 0);
    // Permission bits alone: group and others are cleared, so only the owner may read or write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(app.DisplayFontSize, 14);
    EXPECT_FALSE(app.FlagLimitHexa);
    EXPECT_EQ(app.SizeMaxHexa, 0);
    ASSERT_EQ(app.ArrayLaunch.size(), 9u);
    EXPECT_EQ(PrefsCodec::decode(e.bytes), app.settings()) << "the file reads back to the same settings";
}

// The password reaches the file only as a record PasswordRecord can verify, and saving again with
// the field left empty changes nothing.
TEST_F(Prefs, SavedPasswordIsAHashRecordAndAnEmptyFieldKeepsIt) {
    open();
    runSheet(
        [](PrefsWindow* s) {
            s->PasswordCB->click();
            QTest::keyClicks(s->PwdEdit, "s3cret");
        },
        true);
    const std::string first = readAll(desktop.prefsFile());
    // The typed text must not appear anywhere in the file's bytes.
    EXPECT_EQ(first.find("s3cret"), std::string::npos);
    const AppSettings stored = PrefsCodec::decode(first);
    EXPECT_TRUE(stored.FlagPassword);
    EXPECT_TRUE(PasswordRecord::verify(stored.UserPwd, "s3cret"));

    runSheet(
        [](PrefsWindow* s) {
            // The sheet reopens with the box still checked and the field blank; the stored record
            // is not shown back.
            EXPECT_TRUE(s->PasswordCB->isChecked());
            EXPECT_TRUE(s->PwdEdit->text().isEmpty());
        },
        true);
    EXPECT_EQ(readAll(desktop.prefsFile()), first) << "an empty field keeps the stored password";
}

// A cancelled sheet, even after deleting a launch row and changing other controls, leaves the
// file, the chosen folder's tree, the submenu and the settings as they were, and raises no alert.
TEST_F(Prefs, CancelWritesNothingAndKeepsTreeAndLauncher) {
    app.ArrayLaunch = {executable("a") + ";A", executable("b") + ";B"};
    app.InitMenuLaunch();
    const std::string before = readAll(desktop.prefsFile());
    QTemporaryDir folder;
    // Queued answer for the folder dialog ReadFolder shows, so the tree holds that one folder as
    // its only root.
    desktop.dialogs.folders.push_back(folder.path().toStdString());
    MainWindow* w = open();
    w->ReadFolder();
    ASSERT_EQ(w->tree()->model()->rootCount(), 1);
    runSheet(
        [](PrefsWindow* s) {
            s->TheLaunchList->setCurrentRow(0);
            s->DelBtn->click();
            s->DelCB->click();
            s->SizeMenu->setCurrentText("18");
        },
        false);
    EXPECT_EQ(readAll(desktop.prefsFile()), before);
    // A save would replace the chosen folder with the volume roots, as
    // SaveRestylesTheTreeAndListsTheVolumesAgain shows; a count still at 1 means cancel skipped
    // that.
    EXPECT_EQ(w->tree()->model()->rootCount(), 1) << "nothing re-listed";
    EXPECT_EQ(launchTexts(), (std::vector<QString>{"A", "B"}));
    EXPECT_FALSE(app.FlagDelete);
    // The 18 chosen on the sheet was not applied.
    EXPECT_EQ(app.DisplayFontSize, 12);
    EXPECT_TRUE(desktop.alerts.events.empty());
}

// Saving applies size, node style and selection colour to the tree view at once, and lists the
// volumes again in place of the chosen folder.
TEST_F(Prefs, SaveRestylesTheTreeAndListsTheVolumesAgain) {
    QTemporaryDir folder;
    desktop.dialogs.folders.push_back(folder.path().toStdString());
    MainWindow* w = open();
    w->ReadFolder();
    // The colour dialog's queued answer, which ColorSel_MouseDown picks up on the sheet.
    desktop.dialogs.colours.push_back(0x336699);
    runSheet(
        [](PrefsWindow* s) {
            s->SizeMenu->setCurrentText("14");
            s->QuartzCB->click();
            s->ColorSel_MouseDown();
            s->NodeMenu->setCurrentIndex(1);
            s->SelLineCB->click();
        },
        true);
    const TreeAppearance& a = w->MyTreeList->appearance();
    EXPECT_EQ(a.TextSize, 14);
    // Node menu index 1 with a 14-point size gives rows 20 pixels high, and the view's own row
    // size hint agrees.
    EXPECT_EQ(a.NodeHeight, 20);
    EXPECT_EQ(w->MyTreeList->sizeHintForRow(0), 20);
    EXPECT_TRUE(a.HasSelectionColor);
    EXPECT_FALSE(a.QuartzShading);
    EXPECT_EQ(w->MyTreeList->palette().color(QPalette::Highlight), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(a.MacExpanderStyle, 1);
    EXPECT_FALSE(a.MacHighlightFullRow);
    EXPECT_EQ(w->tree()->model()->rootCount(), 2) << "the volumes replace the chosen folder";

    // Clicking the same checkbox back turns the selection colour off again.
    runSheet([](PrefsWindow* s) { s->QuartzCB->click(); }, true);
    EXPECT_FALSE(w->MyTreeList->appearance().HasSelectionColor);
}

// Starts from the defaults file with extra bytes appended; saving unchanged settings must still
// write the whole encoding anew.
TEST_F(Prefs, SaveWithoutChangesRewritesTheWholeFile) {
    // Bytes past the last field, as a damaged or foreign file might hold.
    const std::string canonical = *PrefsCodec::encode(AppSettings{}, "135");
    { std::ofstream(desktop.prefsFile(), std::ios::binary | std::ios::app) << "tail"; }
    QTemporaryDir folder;
    desktop.dialogs.folders.push_back(folder.path().toStdString());
    MainWindow* w = open();
    w->ReadFolder();
    runSheet([](PrefsWindow*) {}, true);
    // Equal to the defaults' encoding, so the appended tail is gone.
    EXPECT_EQ(readAll(desktop.prefsFile()), canonical);
    // Saving re-lists the volumes even when nothing changed.
    EXPECT_EQ(w->tree()->model()->rootCount(), 2);
}

// If the file is gone by the time the sheet is saved, the program beeps, explains and quits with
// code 0, neither recreating the file nor applying the change.
TEST_F(Prefs, MissingFileBeepsExplainsAndQuitsWithoutWriting) {
    open();
    // Removed after the window is open, so only the save meets the missing file.
    ASSERT_EQ(::unlink(desktop.prefsFile().c_str()), 0);
    whenModal("PrefsWindow", [](QWidget* w) {
        auto* s = static_cast<PrefsWindow*>(w);
        s->DelCB->click();
        s->ExitBtn[1]->click();
    });
    try {
        MainWindow::existing()->DisplayPrefs();
        // Reached only if DisplayPrefs returns instead of throwing the quit request.
        FAIL() << "the program went on";
    } catch (const platform::QuitRequested& q) {
        EXPECT_EQ(q.code, 0);
    }
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep",
                                    "Preferences file is missing ! This application will shut down, and a "
                                    "new preferences file will be created at the next launch."}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(desktop.prefsFile())));
    // The delete option clicked on the sheet was never applied.
    EXPECT_FALSE(app.FlagDelete);
}

// A save that cannot write still applies the new settings, with one beep and one message.
TEST_F(Prefs, FailedWriteIsReportedAndTheSettingsStillApply) {
    open();
    // A folder where the file should be: present, yet nothing can replace it.
    ASSERT_EQ(::unlink(desktop.prefsFile().c_str()), 0);
    ASSERT_EQ(::mkdir(desktop.prefsFile().c_str(), 0700), 0);
    runSheet([](PrefsWindow* s) { s->SizeMenu->setCurrentText("16"); }, true);
    struct stat st {};
    ASSERT_EQ(::stat(desktop.prefsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(desktop.alerts.beeps, 1);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("The preferences could not be saved."));
    EXPECT_EQ(MainWindow::existing()->MyTreeList->appearance().TextSize, 16);
}

// A path that could not be read at start is marked protected and then left alone on save; the user
// is told and the settings still apply.
TEST_F(Prefs, FileUnreadableAtStartIsNeverWrittenOver) {
    ASSERT_EQ(::unlink(desktop.prefsFile().c_str()), 0);
    ASSERT_EQ(::mkfifo(desktop.prefsFile().c_str(), 0600), 0);
    app.loadOrCreatePreferences();
    ASSERT_TRUE(app.prefsFileProtected);
    // Alerts from the load are cleared so the counts below hold only the save's.
    desktop.alerts = RecordingAlerts{};
    open();
    runSheet([](PrefsWindow* s) { s->SizeMenu->setCurrentText("16"); }, true);
    struct stat st {};
    // lstat looks at the node itself, so anything put in the FIFO's place, a link included, would
    // show.
    ASSERT_EQ(::lstat(desktop.prefsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it is";
    EXPECT_EQ(desktop.alerts.beeps, 1);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("The preferences are not saved"));
    EXPECT_EQ(MainWindow::existing()->MyTreeList->appearance().TextSize, 16);
}

// Moving a row on the sheet reorders ArrayLaunch and the submenu, and renumbers the Ctrl+digit
// shortcuts by position.
TEST_F(Prefs, ReorderedRowsGiveTheShortcutsInTheNewOrder) {
    const std::string a = executable("a"), b = executable("b"), c = executable("c");
    app.ArrayLaunch = {a + ";A", b + ";B", c + ";C"};
    app.InitMenuLaunch();
    MainWindow* w = open();
    runSheet(
        [](PrefsWindow* s) {
            // What dragging the third row to the top does to the list.
            ASSERT_TRUE(s->TheLaunchList->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
        },
        true);
    EXPECT_EQ(app.ArrayLaunch, (std::vector<std::string>{c + ";C", a + ";A", b + ";B"}));
    const auto items = OptionLaunch()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(launchTexts(), (std::vector<QString>{"C", "A", "B"}));
    for (int i = 0; i < 3; ++i) {
        // Shortcuts follow position, not the entry: item i answers Ctrl+(i+1), so C, now first,
        // takes Ctrl+1.
        EXPECT_EQ(items[i]->shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + i))));
        EXPECT_EQ(static_cast<LaunchMenuItem*>(items[i])->KeyboardShortcut, QString::number(i + 1));
    }

    // The key clicks below reach the window's shortcuts only once it is the active window.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(desktop.launcher.started.size(), 2u);
    EXPECT_EQ(desktop.launcher.started[0], std::vector<std::string>{c}) << "the former third row answers Ctrl+1";
    EXPECT_EQ(desktop.launcher.started[1], std::vector<std::string>{a});
}

// Deleting the only launch row leaves the submenu empty and a file identical to the defaults'
// encoding.
TEST_F(Prefs, EmptyListLeavesTheSubmenuEmptyAndWritesCountZero) {
    app.ArrayLaunch = {executable("a") + ";A"};
    app.InitMenuLaunch();
    open();
    runSheet(
        [](PrefsWindow* s) {
            s->TheLaunchList->setCurrentRow(0);
            s->DelBtn->click();
        },
        true);
    EXPECT_TRUE(OptionLaunch()->actions().isEmpty());
    EXPECT_EQ(readAll(desktop.prefsFile()), *PrefsCodec::encode(AppSettings{}, "135"));
}

// An entry whose path is gone does nothing and says nothing; an entry that is a desktop file is
// started through gio launch.
TEST_F(Prefs, LaunchingAMissingApplicationDoesNothing) {
    const std::string gone = desktop.homePath() + "/gone";
    const std::string desktopEntry = desktop.homePath() + "/viewer.desktop";
    // A minimal desktop entry; only its path reaches the launcher.
    std::ofstream(desktopEntry) << "[Desktop Entry]\nName=Viewer\nExec=true\n";
    app.ArrayLaunch = {gone + ";Gone", desktopEntry + ";Viewer"};
    app.InitMenuLaunch();
    open();
    const auto items = OptionLaunch()->actions();
    ASSERT_EQ(items.size(), 2);
    items[0]->trigger();
    EXPECT_TRUE(desktop.launcher.started.empty());
    EXPECT_TRUE(desktop.alerts.events.empty());
    items[1]->trigger();
    ASSERT_EQ(desktop.launcher.started.size(), 1u);
    EXPECT_EQ(desktop.launcher.started[0], (std::vector<std::string>{"gio", "launch", desktopEntry}));
    EXPECT_EQ(OptionLaunch()->actions().size(), 2) << "the entry stays";
}

// The File menu's preferences item opens the sheet as a child of the existing main window.
TEST_F(Prefs, FileMenuOpensTheSheet) {
    open();
    bool shown = false;
    whenModal("PrefsWindow", [&](QWidget* w) {
        shown = true;
        EXPECT_EQ(w->parentWidget(), MainWindow::existing());
        static_cast<PrefsWindow*>(w)->ExitBtn[0]->click();
    });
    MyMenu::instance().item("ApplePrefs")->trigger();
    EXPECT_TRUE(shown);
}

}  // namespace
