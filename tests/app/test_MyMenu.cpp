/*
 * Checks the menu bar that MyMenu builds once for the run. It covers every entry by object name
 * with its text and Linux shortcut, their order, unique shortcuts and submenus. It also covers how
 * a launcher item shows its name and refuses a program others could change, and how the Edit items
 * follow the keyboard focus. The Edit tests use real text fields in an active window and read each
 * item's enabled state, with the menu opened and without it, after the focus and clipboard change.
 */
#include "app/LaunchEntry.h"
#include "app/LaunchMenuItem.h"
#include "app/MyMenu.h"

#include "support/CoreTestSupport.h"
#include "support/Fakes.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

using app::MyMenu;
using app::OptionInfos;
using app::OptionLaunch;

namespace {

// A separator has an empty text and no keys.
struct Entry {
    const char* name;
    const char* text;
    const char* keys;  // as Linux shows them; "" for none
};

// The whole bar, top to bottom, with the Linux keys of each shortcut.
const Entry kEntries[] = {
    {"FileMenu", "File", ""},
    {"FileOpen", "Open…", ""},
    {"FileOpenRoot", "Roots", "Ctrl+R"},
    {"FileOpenFolder", "Folder…", "Ctrl+O"},
    {"UntitledSeparator", "", ""},
    {"FileQuit", "Quitter", "Ctrl+Q"},
    {"AppleAbout", "About…", ""},
    {"AppleUpdate", "Update…", ""},
    {"ApplePrefs", "Preferences…", "Ctrl+,"},
    {"EditMenu", "Edit", ""},
    {"EditUndo", "Undo", "Ctrl+Z"},
    {"UntitledMenu1", "", ""},
    {"EditCut", "Cut", "Ctrl+X"},
    {"EditCopy", "Copy", "Ctrl+C"},
    {"EditPaste", "Paste", "Ctrl+V"},
    {"EditClear", "Delete", ""},
    {"UntitledMenu0", "", ""},
    {"EditSelectAll", "Select All", "Ctrl+A"},
    {"OptionMenu", "Functions", ""},
    {"OptionInfos", "Show informations…", "Ctrl+I"},
    {"OptionHexa", "Show hexadecimal…", "Ctrl+H"},
    {"UntitledSeparator2", "", ""},
    {"OptionFind", "Find…", "Ctrl+F"},
    {"OptionDuplicate", "Duplicate", "Ctrl+D"},
    {"OptionDuplicateDesktop", "Duplicate on desktop", "Ctrl+Shift+D"},
    {"OptionSaveHexa", "Save hexadecimal…", "Ctrl+S"},
    {"OptionDelete", "Delete…", "Shift+Del"},
    {"UntitledSeparator0", "", ""},
    {"OptionLaunch", "Launch", ""},
    {"UntitledSeparator1", "", ""},
    {"OptionFinder", "Restart File Manager", "Ctrl+Shift+R"},
    {"MenuContacts", "Contacts", ""},
    {"ContactMail", "Mailing to author…", ""},
    {"ContactSite", "Stelvana…", ""},
    {"MenuHelp", "Help", ""},
    {"HelpGuide", "User guide", "F1"},
};

// Gives each parameter its entry name in gtest output.
void PrintTo(const Entry& c, std::ostream* os) { *os << c.name; }

class MyMenuEntry : public ::testing::TestWithParam<Entry> {};

TEST_P(MyMenuEntry, HasItsTextAndLinuxShortcut) {
    const Entry& e = GetParam();
    QAction* a = MyMenu::instance().item(e.name);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->objectName(), e.name);
    // An entry without text must be a separator, and an empty keys string must match the empty key
    // sequence.
    if (*e.text) EXPECT_EQ(a->text(), QString::fromUtf8(e.text));
    else
        EXPECT_TRUE(a->isSeparator());
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(e.keys)));
}

INSTANTIATE_TEST_SUITE_P(Bar, MyMenuEntry, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MyMenu, EveryEntryStandsInBarOrder) {
    QList<QString> expectedOrder;
    for (const Entry& e : kEntries) expectedOrder << e.name;
    // names() lists every object name in bar order, so one comparison checks the order and that no
    // name is missing or repeated.
    EXPECT_EQ(MyMenu::instance().names(), expectedOrder) << "names are unique and in bar order";
}

// A launcher's name is shown in the menu as every name is: Qt takes "&" as
// a mnemonic's mark and U+009C as the separator of length variants of which
// a menu draws only one, so a name holding them lost a part of itself.
TEST(MyMenu, ALaunchersNameIsShownAsItIs) {
    const std::string st = "\xC2\x9C";  // U+009C in UTF-8
    const struct {
        std::string name;
        QString shown;
    } cases[] = {
        {"Text Editor", "Text Editor"},
        {"Tom & Jerry", "Tom && Jerry"},
        {"Short" + st + "Long Name Of The Editor", "Short\\xC2\\x9CLong Name Of The Editor"},
    };
    for (const auto& c : cases) {
        // The item is built from the entry list and a position counted from 1, here the only
        // entry, with no parent.
        app::LaunchMenuItem item({app::launchEntry::make("/usr/bin/editor", c.name)}, 1, nullptr);
        EXPECT_EQ(item.text(), c.shown) << c.name;
    }
}

// An application another user could change is refused from the menu, the
// user told why, naming it; one that is gone starts nothing, silently.
TEST(MyMenu, ALauncherAnotherUserCouldChangeIsRefusedSayingSo) {
    // Giving a file to another owner needs root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a program to another user";
    TestDesktop desktop;
    testsupport::ScratchFolder dir;
    // The folder can be written only by its owner, so each file's owner decides who could change
    // it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string theirs = dir / "theirs", mine = dir / "mine";
    ASSERT_TRUE(coretest::writeFile(theirs, "#!/bin/sh\n", 0755));
    // The first program is given to uid and gid 4242, another user who can then change it.
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    ASSERT_TRUE(coretest::writeFile(mine, "#!/bin/sh\n", 0755));
    const std::vector<std::string> entries = {app::launchEntry::make(theirs, "Theirs"),
                                              app::launchEntry::make(mine, "Mine"),
                                              app::launchEntry::make(dir / "gone", "Gone")};
    // Positions 1 to 3 are each triggered once. Only the program owned by the test's own user
    // starts. The other user's program gives a beep and a message naming it in curly quotes, and
    // the missing one adds nothing.
    for (int n = 1; n <= 3; ++n) app::LaunchMenuItem(entries, n, nullptr).trigger();
    EXPECT_EQ(desktop.launcher.started, std::vector<std::vector<std::string>>{{mine}});
    EXPECT_EQ(
        desktop.alerts.events,
        (std::vector<QString>{"beep", QString::fromStdString("\u201c" + theirs +
                                                             "\u201d was not started: it can be changed by "
                                                             "another user, who could make it do something else.")}));
}

TEST(MyMenu, MenusStandInOrderAndSubmenusHoldTheirItems) {
    const MyMenu& m = MyMenu::instance();
    QStringList titles;
    for (QMenu* menu : m.menus()) titles << menu->title();
    EXPECT_EQ(titles, QStringList({"File", "Edit", "Functions", "Contacts", "Help"}));
    // FileOpen is a submenu holding Roots and then Folder….
    const auto open = m.menu("FileOpen")->actions();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0]->objectName(), "FileOpenRoot");
    EXPECT_EQ(open[1]->objectName(), "FileOpenFolder");
    // With no launcher entries, the Launch submenu is empty. OptionInfos() is the same action as
    // the named item, and an unknown name gives nullptr.
    EXPECT_TRUE(OptionLaunch()->actions().isEmpty());
    EXPECT_EQ(OptionInfos(), m.item("OptionInfos"));
    EXPECT_EQ(m.item("NoSuchEntry"), nullptr);
}

TEST(MyMenu, NoTwoEntriesShareAShortcut) {
    QSet<QKeySequence> seen;
    for (const Entry& e : kEntries) {
        // Entries without keys are skipped, so the many empty shortcuts do not count as a clash.
        if (!*e.keys) continue;
        const QKeySequence k(QString::fromUtf8(e.keys));
        EXPECT_FALSE(seen.contains(k)) << e.keys;
        seen.insert(k);
    }
}

// The Edit items follow the focus: each is enabled only where it acts, so a
// tree row (or any control that is no text field) leaves them all disabled.
class EditItems : public ::testing::Test {
protected:
    // Puts a tree, a one-line field and a multi-line area in one active window; the clipboard
    // starts empty, so Paste is off unless a case sets it.
    void SetUp() override {
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        tree = new QTreeWidget(&window);
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
        field = new QLineEdit(&window);
        area = new QPlainTextEdit(&window);
        layout->addWidget(tree);
        layout->addWidget(field);
        layout->addWidget(area);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QGuiApplication::clipboard()->clear();
    }
    void focus(QWidget* w) {
        // Events are processed so the menu sees the focus change before the items are read.
        w->setFocus();
        QApplication::processEvents();
    }
    // The enabled items, as the menu shows them.
    QStringList enabled() {
        QMenu* edit = MyMenu::instance().menu("EditMenu");
        // Emits aboutToShow as if the menu had opened, so whatever updates the items on show runs
        // before they are read.
        QMetaObject::invokeMethod(edit, "aboutToShow");
        QStringList out;
        // The six Edit items in a fixed order, so results compare as one joined string.
        for (const char* name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
            if (MyMenu::instance().item(name)->isEnabled()) out << name;
        return out;
    }
    // The same without the menu shown: shortcuts follow the focus too.
    QStringList enabledNow() {
        QStringList out;
        for (const char* name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
            if (MyMenu::instance().item(name)->isEnabled()) out << name;
        return out;
    }
    QWidget window;
    QTreeWidget* tree = nullptr;
    QLineEdit* field = nullptr;
    QPlainTextEdit* area = nullptr;
};

TEST_F(EditItems, NothingIsEnabledOutsideATextField) {
    QGuiApplication::clipboard()->setText("clip");
    // A selected row and clipboard text still leave every Edit item off, since a tree is not a
    // text field.
    tree->setCurrentItem(tree->topLevelItem(0));
    focus(tree);
    EXPECT_EQ(enabled().join(' ').toStdString(), "") << "a tree row selected";
    EXPECT_EQ(enabledNow().join(' ').toStdString(), "");
}

TEST_F(EditItems, EachItemIsEnabledWhereItActs) {
    struct Case {
        const char* what;
        QString text;
        bool select;
        bool readOnly;
        bool password;
        QString clipboard;
        bool typed;
        // The Edit items expected to be enabled, in the fixed order enabled() uses.
        QStringList enabled;
    } cases[] = {
        {"empty field, empty clipboard", "", false, false, false, "", false, {}},
        {"empty field, text to paste", "", false, false, false, "clip", false, {"EditPaste"}},
        {"text, nothing selected", "abc", false, false, false, "", false, {"EditSelectAll"}},
        {"text, all selected", "abc", true, false, false, "", false, {"EditCut", "EditCopy", "EditClear"}},
        {"read-only, all selected", "abc", true, true, false, "clip", false, {"EditCopy"}},
        {"read-only, nothing selected", "abc", false, true, false, "clip", false, {"EditSelectAll"}},
        {"password, all selected", "abc", true, false, true, "", false, {"EditClear"}},
        {"typed into", "", false, false, false, "", true, {"EditUndo", "EditSelectAll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Focus goes to the tree first, so focusing the field is always a change the menu sees.
        focus(tree);
        field->setText(c.text);  // clears the field's undo history
        field->setReadOnly(c.readOnly);
        // In password mode only Clear works on a selection; Cut and Copy stay off.
        field->setEchoMode(c.password ? QLineEdit::Password : QLineEdit::Normal);
        if (c.clipboard.isEmpty()) QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(c.clipboard);
        focus(field);
        field->deselect();
        // Typing one character is what gives Undo, since setText above left no history.
        if (c.typed) QTest::keyClicks(field, "x");
        if (c.select) field->selectAll();
        QApplication::processEvents();
        EXPECT_EQ(enabledNow().join(' ').toStdString(), c.enabled.join(' ').toStdString()) << "without the menu shown";
        EXPECT_EQ(enabled().join(' ').toStdString(), c.enabled.join(' ').toStdString());
    }
}

TEST_F(EditItems, TheItemsActOnTheFocusedField) {
    focus(area);
    QTest::keyClicks(area, "hello");
    MyMenu::instance().item("EditSelectAll")->trigger();
    EXPECT_EQ(area->textCursor().selectedText(), "hello");
    MyMenu::instance().item("EditCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
    MyMenu::instance().item("EditClear")->trigger();
    EXPECT_EQ(area->toPlainText(), "");
    // After Clear the area is empty, so Select All is off, while Undo and Paste (with "hello" on
    // the clipboard) are on. Paste then goes to whichever field holds the focus.
    EXPECT_EQ(enabledNow().join(' ').toStdString(), "EditUndo EditPaste");
    MyMenu::instance().item("EditUndo")->trigger();
    EXPECT_EQ(area->toPlainText(), "hello");
    focus(field);
    field->clear();
    MyMenu::instance().item("EditPaste")->trigger();
    EXPECT_EQ(field->text(), "hello");
}

// The menu bar is the main window's: reaching it from a floating panel's
// field hands the keyboard to the main window, and the Edit items still act
// on the panel's field, until the user presses in the main window.
TEST(EditItemsOfAFloatingPanel, ActOnThePanelsFieldThatHadTheKeyboardLast) {
    MyMenu::instance();  // made at start, before any window, as the program does
    QMainWindow main;
    auto* tree = new QTreeWidget(&main);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
    main.setCentralWidget(tree);
    main.resize(400, 300);
    // A Qt::Tool window owned by the main window plays the floating panel.
    QWidget panel(&main, Qt::Tool);
    auto* field = new QLineEdit(&panel);
    main.show();
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    field->setFocus();
    QTest::keyClicks(field, "hello");
    field->selectAll();
    QGuiApplication::clipboard()->clear();

    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::processEvents();
    // The keyboard has left the panel's field, yet Copy must still act on it.
    ASSERT_NE(QApplication::focusWidget(), field);
    QAction* copy = MyMenu::instance().item("EditCopy");
    EXPECT_TRUE(copy->isEnabled()) << "greyed though the panel's field has a selection";
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
    MyMenu::instance().item("EditClear")->trigger();
    EXPECT_EQ(field->text(), "");

    // Undo brings the text back and it is selected again, so only the press at (5, 5) in the tree
    // can turn Copy off.
    MyMenu::instance().item("EditUndo")->trigger();
    field->selectAll();
    QApplication::processEvents();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_FALSE(copy->isEnabled()) << "still acting on the panel after a press in the main window";
}

// A panel's field is forgotten when it goes: the watch on its end is made
// once per field. Made with a lambda, Qt refused it at every focus, saying so
// in the log, and a later field at the same address was taken for the gone one.
QStringList warningsSeen;
// Collects only warning-level messages; anything else is dropped.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) warningsSeen << text;
}

TEST(EditItemsOfAFloatingPanel, AFieldFocusedAgainIsWatchedOnceWithoutAWarning) {
    MyMenu::instance();
    QMainWindow main;
    main.setCentralWidget(new QTreeWidget(&main));
    QWidget panel(&main, Qt::Tool);
    auto* field = new QLineEdit(&panel);
    auto* other = new QLineEdit(&panel);
    other->move(0, 40);
    main.show();
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    warningsSeen.clear();
    // The previous handler is restored after the loop, so later tests log as usual.
    const QtMessageHandler before = qInstallMessageHandler(keepWarning);
    // Three rounds of focusing the same two fields must log no warning.
    for (int i = 0; i < 3; ++i) {
        field->setFocus();
        QApplication::processEvents();
        other->setFocus();
        QApplication::processEvents();
    }
    qInstallMessageHandler(before);
    EXPECT_EQ(warningsSeen.join('\n').toStdString(), "");
    // Gone, it is no longer the Edit items' field.
    field->setFocus();
    QApplication::processEvents();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::processEvents();
    // The field is deleted while the main window is active, the state in which a panel's field
    // would otherwise still be kept; Select All must then be off.
    delete field;
    QApplication::processEvents();
    EXPECT_FALSE(MyMenu::instance().item("EditSelectAll")->isEnabled());
}

}  // namespace
