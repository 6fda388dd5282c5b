/*
 * Tests the preferences sheet built from an App's settings, with TestDesktop queuing the answers
 * its choosers and colour pickers give and recording the alerts it raises. Each test sets up the
 * App's fields, then calls open() to build the sheet on them. It drives the controls as a person
 * would, then checks the widgets, the App's fields and values(). Edits reach values() only, and
 * the App changes only when a swatch's colour is picked, which it takes at once.
 */
#include "app/App.h"
#include "app/PrefsWindow.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>
#include <fstream>
#include <memory>

using app::App;
using app::AppSettings;
using app::PrefsWindow;

namespace {

// Members are destroyed in reverse order, so the sheet goes first, then the App whose settings it
// read, then the desktop.
class Sheet : public ::testing::Test {
protected:
    // Each call builds a fresh sheet from the App's current settings and destroys any earlier one,
    // which lets one test open a new window per case.
    PrefsWindow* open() {
        sheet = std::make_unique<PrefsWindow>(nullptr, app.settings());
        sheet->show();
        return sheet.get();
    }
    // Writes a one-line shell script under the desktop's home folder and marks it 0755, so the
    // sheet accepts it as an application; the returned path is what a queued chooser answer hands
    // back.
    std::string executable(const std::string& name) {
        const std::string p = desktop.homePath() + "/" + name;
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), 0755);
        return p;
    }
    // Reads column 1, the shown name, of each launcher row in list order; column 0 holds the path,
    // as Cell(8, 0) below shows.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < sheet->TheLaunchList->count(); ++i) out.push_back(sheet->Cell(i, 1));
        return out;
    }

    TestDesktop desktop;
    App app;
    std::unique_ptr<PrefsWindow> sheet;
};

TEST_F(Sheet, OpensOnTheDefaults) {
    PrefsWindow* w = open();
    EXPECT_EQ(w->windowTitle(), "Vantorel") << "titled by the program, never \"Untitled\"";
    EXPECT_EQ(w->MyPanel->currentIndex(), 0);
    // ASSERT rather than EXPECT: tabText(3) below needs four tabs to exist.
    ASSERT_EQ(w->MyPanel->count(), 4);
    EXPECT_EQ(w->MyPanel->tabText(3), "Launcher");
    EXPECT_EQ(w->FontMenu->currentIndex(), 0) << "\"System\" is row 0, never a font row";
    EXPECT_EQ(w->FontMenu->currentText(), "System");
    EXPECT_EQ(w->SizeMenu->currentText(), "12");
    EXPECT_TRUE(w->QuartzCB->isChecked());
    // With Quartz on by default the selection swatch is disabled, yet it still shows its stored
    // colour.
    EXPECT_FALSE(w->ColorSel->isEnabled());
    EXPECT_FALSE(w->ColorSelText->isEnabled());
    EXPECT_EQ(w->ColorSelText->text(), "Colour selection");
    EXPECT_EQ(w->ColorSel->fill(), 0x999999u);
    EXPECT_EQ(w->ColorOdd->fill(), 0xFFFFFFu);
    EXPECT_TRUE(w->SizeEdit->isEnabled());
    EXPECT_TRUE(w->SizeText->isEnabled());
    EXPECT_EQ(w->SizeEdit->text(), "1000");
    EXPECT_FALSE(w->PwdEdit->isEnabled());
    EXPECT_TRUE(w->PwdEdit->text().isEmpty());
    EXPECT_EQ(w->TheLaunchList->count(), 0);
    EXPECT_TRUE(w->AddBtn->isEnabled());
    EXPECT_TRUE(w->DelBtn->isEnabled());
    EXPECT_EQ(w->DbleClicMenu->currentText(), "Open a file");
    const QStringList doubleClicks{"Expand a folder", "Open a file", "Locate in File Manager"};
    for (int i = 0; i < doubleClicks.size(); ++i) EXPECT_EQ(w->DbleClicMenu->itemText(i), doubleClicks[i]);
    EXPECT_EQ(w->DbleClicMenu->count(), doubleClicks.size());
    EXPECT_EQ(w->HexaMenu->currentText(), "Raw data");
    EXPECT_EQ(w->NodeMenu->currentText(), "Mac OS X");
    EXPECT_EQ(w->findChild<QLabel*>("StaticText19")->text(), "Ctrl - 9");
    EXPECT_EQ(w->ExitBtn[0]->text(), "Cancel");
    EXPECT_EQ(w->ExitBtn[1]->text(), "Save");
    EXPECT_TRUE(w->ExitBtn[1]->isDefault());
    // Validate stays false until Save is pressed.
    EXPECT_FALSE(w->Validate);
}

// Values the menus cannot offer must come back unchanged from values(): a font not installed and a
// size off the usual list.
TEST_F(Sheet, OpensOnStoredValuesItCannotListWithoutLosingThem) {
    app.DisplayFontName = "No Such Font \xC3\x9C";
    app.DisplayFontSize = 13;
    app.FlagLimitHexa = false;
    app.FlagPassword = true;
    // A stored hash enables the password field but never fills it.
    app.UserPwd = "$pbkdf2-sha256$10$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    // Fields split on ';': only the path and the name reach the row.
    app.ArrayLaunch = {"/usr/bin/x;X;extra"};
    // 5 lies past NodeMenu's rows, so no row is current and the index reads -1.
    app.ValueExpanderNode = 5;
    PrefsWindow* w = open();
    EXPECT_EQ(w->FontMenu->currentText(), QString::fromUtf8("No Such Font \xC3\x9C"));
    EXPECT_EQ(w->SizeMenu->currentText(), "13");
    // FlagLimitHexa false disables the size field and leaves it empty, as unticking its box does
    // below.
    EXPECT_FALSE(w->SizeEdit->isEnabled());
    EXPECT_TRUE(w->SizeEdit->text().isEmpty());
    EXPECT_TRUE(w->PwdEdit->isEnabled());
    EXPECT_TRUE(w->PwdEdit->text().isEmpty()) << "a stored password is never shown";
    EXPECT_EQ(names(), std::vector<std::string>{"X"});
    EXPECT_EQ(w->Cell(0, 0), "/usr/bin/x");
    EXPECT_EQ(w->NodeMenu->currentIndex(), -1);
    // values() must report the stored font name and size, not a fallback row.
    const auto v = w->values();
    EXPECT_EQ(v.FontMenu.toStdString(), app.DisplayFontName);
    EXPECT_EQ(v.SizeMenu, "13");
}

TEST_F(Sheet, QuartzSwitchesTheSelectionSwatch) {
    PrefsWindow* w = open();
    w->MyPanel->setCurrentIndex(1);
    w->QuartzCB->click();
    EXPECT_TRUE(w->ColorSel->isEnabled());
    EXPECT_TRUE(w->ColorSelText->isEnabled());
    w->QuartzCB->click();
    EXPECT_FALSE(w->ColorSel->isEnabled());
    EXPECT_FALSE(w->ColorSelText->isEnabled());
    // Clicking changed only the widgets; the App keeps its value until Save.
    EXPECT_TRUE(app.FlagQuartz) << "the setting waits for Save";
}

// One rule checked for both boxes through the table: unticking disables and clears the field, and
// ticking enables it still empty and gives it focus. The size label follows its box; the password
// has no label.
TEST_F(Sheet, SizeLimitAndPasswordFieldsFollowTheirBoxes) {
    PrefsWindow* w = open();
    w->MyPanel->setCurrentIndex(2);
    struct Rule {
        QCheckBox* box;
        QLineEdit* field;
        QLabel* label;
    } rules[] = {{w->LimitHexaCB, w->SizeEdit, w->SizeText}, {w->PasswordCB, w->PwdEdit, nullptr}};
    for (const auto& r : rules) {
        // The password box starts unticked, so it is ticked first to reach the same starting state
        // as the size box.
        if (!r.box->isChecked()) r.box->click();
        r.field->setText("123");
        r.box->click();
        EXPECT_FALSE(r.field->isEnabled());
        EXPECT_TRUE(r.field->text().isEmpty());
        if (r.label) {
            EXPECT_FALSE(r.label->isEnabled());
        }
        r.box->click();
        EXPECT_TRUE(r.field->isEnabled());
        EXPECT_TRUE(r.field->text().isEmpty()) << "the earlier text is not restored";
        EXPECT_EQ(w->focusWidget(), r.field);
        if (r.label) {
            EXPECT_TRUE(r.label->isEnabled());
        }
    }
}

TEST_F(Sheet, SizeFieldTakesFourDigitsAtMost) {
    PrefsWindow* w = open();
    w->MyPanel->setCurrentIndex(2);
    w->SizeEdit->clear();
    // Only digits are kept, and only four of them: "1a2-3 4;5" leaves 1234, the 5 refused as a
    // fifth digit.
    QTest::keyClicks(w->SizeEdit, "1a2-3 4;5");
    EXPECT_EQ(w->SizeEdit->text(), "1234");
}

TEST_F(Sheet, SwatchStoresThePickedColourAtOnce) {
    // Quartz off enables the swatches, so the clicks below open pickers.
    app.FlagQuartz = false;
    PrefsWindow* w = open();
    w->MyPanel->setCurrentIndex(1);
    // Each queued colour answers one picker; with the queue empty the picker acts as dismissed, as
    // the ColorOdd click shows.
    desktop.dialogs.colours.push_back(0x336699);
    QTest::mouseClick(w->ColorSel, Qt::LeftButton);
    EXPECT_EQ(app.DisplaySelectColor, 0x336699u);
    EXPECT_EQ(w->ColorSel->fill(), 0x336699u);
    QTest::mouseClick(w->ColorOdd, Qt::LeftButton);  // dismissed
    EXPECT_EQ(app.DisplayOddLine, 0xFFFFFFu);
    EXPECT_EQ(w->ColorOdd->fill(), 0xFFFFFFu);
    desktop.dialogs.colours.push_back(0xEEEEEE);
    // Calls the even-line handler directly; it returns false and still stores the picked colour.
    EXPECT_FALSE(w->ColorEven_MouseDown());
    EXPECT_EQ(app.DisplayEvenLine, 0xEEEEEEu);
    // colourStarts records the colour each picker opened on: the selection swatch's 0x999999, then
    // 0xFFFFFF for the odd and even lines.
    EXPECT_EQ(desktop.dialogs.colourStarts, (std::vector<std::uint32_t>{0x999999, 0xFFFFFF, 0xFFFFFF}));

    w->ExitBtn[0]->click();
    EXPECT_EQ(app.DisplaySelectColor, 0x336699u) << "Cancel does not take a picked colour back";
    // A second sheet built from the App's settings shows the picked colour, so it was stored and
    // not only painted.
    PrefsWindow again(nullptr, app.settings());
    EXPECT_EQ(again.ColorSel->fill(), 0x336699u);
}

TEST_F(Sheet, DisabledSwatchOpensNoPicker) {
    PrefsWindow* w = open();
    w->MyPanel->setCurrentIndex(1);
    // Quartz is on by default, so the swatch is disabled and the click opens nothing.
    QTest::mouseClick(w->ColorSel, Qt::LeftButton);
    EXPECT_TRUE(desktop.dialogs.colourStarts.empty());
}

TEST_F(Sheet, AddingStopsAtNineAndRemovingOpensItAgain) {
    PrefsWindow* w = open();
    w->MyPanel->setCurrentIndex(3);
    // Nine chooser answers are queued up front, one for each Add press.
    for (int i = 1; i <= 9; ++i) desktop.dialogs.applications.push_back(executable("app" + std::to_string(i)));
    for (int i = 1; i <= 9; ++i) {
        EXPECT_TRUE(w->AddBtn->isEnabled());
        w->AddBtn->click();
    }
    EXPECT_EQ(desktop.dialogs.lastCaption, "Add");
    EXPECT_EQ(desktop.dialogs.lastPrompt, "Select an application to add to the launcher…");
    EXPECT_EQ(desktop.dialogs.lastInitialFolder, "/usr/share/applications");
    EXPECT_EQ(w->TheLaunchList->count(), 9);
    EXPECT_EQ(w->Cell(8, 0), desktop.homePath() + "/app9");
    EXPECT_EQ(w->Cell(8, 1), "app9");
    EXPECT_FALSE(w->AddBtn->isEnabled());
    EXPECT_TRUE(w->TheLaunchList->selectedItems().isEmpty()) << "a new row is not selected";

    // With no row selected Delete leaves all nine rows and Add stays off.
    w->DelBtn->click();  // nothing selected
    EXPECT_EQ(w->TheLaunchList->count(), 9);
    EXPECT_FALSE(w->AddBtn->isEnabled());

    // Row 4 holds app5; removing it closes the gap and brings Add back at eight rows.
    w->TheLaunchList->setCurrentRow(4);
    w->DelBtn->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"app1", "app2", "app3", "app4", "app6", "app7", "app8", "app9"}));
    EXPECT_TRUE(w->AddBtn->isEnabled());

    // The queue is now empty, so the chooser is asked but answers nothing: the call count rises
    // and no row is added.
    const int asked = desktop.dialogs.applicationsAsked;
    w->AddBtn->click();  // the chooser is cancelled
    EXPECT_EQ(desktop.dialogs.applicationsAsked, asked + 1);
    EXPECT_EQ(w->TheLaunchList->count(), 8);
}

// The nine-row limit also holds for entries loaded from settings, before any Add press.
TEST_F(Sheet, NineStoredEntriesOpenWithAddDisabled) {
    for (int i = 1; i <= 9; ++i) app.ArrayLaunch.push_back("/usr/bin/a" + std::to_string(i) + ";A");
    PrefsWindow* w = open();
    EXPECT_FALSE(w->AddBtn->isEnabled());
}

TEST_F(Sheet, SameApplicationTwiceGivesTwoRows) {
    PrefsWindow* w = open();
    const std::string a = executable("twice");
    // The same path queued twice is added twice; the list keeps duplicates.
    desktop.dialogs.applications = {a, a};
    w->AddBtn->click();
    w->AddBtn->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"twice", "twice"}));
}

// A row's tooltip is its application's path. Qt renders a tooltip that
// looks like markup as rich text: a path that does shows its characters all
// the same, spaces included.
TEST_F(Sheet, ARowsTooltipShowsThePathAsItsCharacters) {
    PrefsWindow* w = open();
    for (const char* name : {"<b>tool", "two  <i>spaces", "<font color=red>tool", "plain tool"}) {
        SCOPED_TRACE(name);
        const std::string path = executable(name);
        desktop.dialogs.applications = {path};
        w->AddBtn->click();
        QString tip;
        // The row is found by the raw path kept under Qt::UserRole, not by its shown name.
        for (int i = 0; i < w->TheLaunchList->count(); ++i)
            if (w->TheLaunchList->item(i)->data(Qt::UserRole).toByteArray().toStdString() == path)
                tip = w->TheLaunchList->item(i)->toolTip();
        ASSERT_FALSE(tip.isEmpty()) << "the row is added";
        QString shown = tip;
        // The tip is read the way Qt shows it: as is when Qt takes it for plain text, else through
        // a QTextDocument. Either way the shown characters must equal the path.
        if (Qt::mightBeRichText(tip)) {
            QTextDocument doc;
            doc.setHtml(tip);
            shown = doc.toPlainText();
        }
        EXPECT_EQ(shown.toStdString(), path);
    }
}

// A .desktop entry is listed under its Name= value, read as UTF-8, and raises no alert.
TEST_F(Sheet, DesktopEntryIsAddedUnderItsName) {
    PrefsWindow* w = open();
    const std::string entry = desktop.homePath() + "/org.example.Edit.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=\xC3\x89"
                            "diteur\nExec=true\n";
    desktop.dialogs.applications.push_back(entry);
    w->AddBtn->click();
    EXPECT_EQ(names(), std::vector<std::string>{"\xC3\x89"
                                                "diteur"});
    EXPECT_EQ(w->TheLaunchList->item(0)->text(), QString::fromUtf8("\xC3\x89"
                                                                   "diteur"));
    EXPECT_TRUE(desktop.alerts.events.empty());
}

// Five refusals, each with a beep and a message, and none adding a row: a ';' in the path, a
// document that is not executable, a ';' in the entry's Name, a path made too long by a
// 250-character name (its message cites 255), and a path that does not exist.
TEST_F(Sheet, WhatCouldNotBeStoredOrLaunchedIsRefusedWhereItIsAdded) {
    PrefsWindow* w = open();
    const std::string withSeparator = executable("a;b");
    const std::string document = desktop.homePath() + "/notes.txt";
    std::ofstream(document) << "x";
    const std::string namedWithSeparator = desktop.homePath() + "/sep.desktop";
    std::ofstream(namedWithSeparator) << "[Desktop Entry]\nName=One;Two\nExec=true\n";
    std::string longName(250, 'x');
    const std::string tooLong = executable(longName);
    desktop.dialogs.applications = {withSeparator, document, namedWithSeparator, tooLong,
                                    desktop.homePath() + "/missing"};
    // Add stays enabled after each refusal, so all five presses reach the chooser.
    for (int i = 0; i < 5; ++i) w->AddBtn->click();
    EXPECT_EQ(w->TheLaunchList->count(), 0);
    EXPECT_EQ(desktop.alerts.beeps, 5);
    ASSERT_EQ(desktop.alerts.messages.size(), 5u);
    EXPECT_TRUE(desktop.alerts.messages[0].contains("\";\""));
    EXPECT_TRUE(desktop.alerts.messages[1].contains("Only applications"));
    EXPECT_TRUE(desktop.alerts.messages[2].contains("\";\""));
    EXPECT_TRUE(desktop.alerts.messages[3].contains("255"));
    EXPECT_TRUE(w->AddBtn->isEnabled());
}

TEST_F(Sheet, ExitButtonsHideAndSetValidate) {
    struct Case {
        std::function<void(PrefsWindow*)> press;
        bool validate;
    } cases[] = {
        {[](PrefsWindow* w) { w->ExitBtn[1]->click(); }, true},
        {[](PrefsWindow* w) { w->ExitBtn[0]->click(); }, false},
        {[](PrefsWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
        {[](PrefsWindow* w) { w->close(); }, false},
    };
    // open() replaces the sheet on each round, so every case starts from a visible, fresh window.
    for (const auto& c : cases) {
        PrefsWindow* w = open();
        // Save is the only exit that sets Validate; Cancel, Escape and closing the window all hide
        // it with Validate false.
        c.press(w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->Validate, c.validate);
    }
}

// Moving every control and adding an application leaves app.settings() equal to its earlier copy;
// only values() carries the edits.
TEST_F(Sheet, ControlsChangeNoSettingBeforeSave) {
    PrefsWindow* w = open();
    const AppSettings before = app.settings();
    w->DelCB->click();
    w->LimitHexaCB->click();
    // PasswordCB starts unticked, so this click enables PwdEdit for the typing that follows.
    w->PasswordCB->click();
    QTest::keyClicks(w->PwdEdit, "secret");
    // Index 5 of the size menu reads 18.
    w->SizeMenu->setCurrentIndex(5);
    desktop.dialogs.applications.push_back(executable("tool"));
    w->AddBtn->click();
    EXPECT_EQ(app.settings(), before);
    const auto v = w->values();
    EXPECT_TRUE(v.DelCB);
    EXPECT_EQ(v.SizeMenu, "18");
    EXPECT_EQ(v.PwdEdit, "secret");
    EXPECT_EQ(v.TheLaunchList.size(), 1u);
}

}  // namespace
