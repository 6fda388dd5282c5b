#include "app/MyMenu.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QSet>

using app::MyMenu;
using app::OptionInfos;
using app::OptionLaunch;

namespace {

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

TEST(MyMenu, EveryEntryHasItsTextAndLinuxShortcut) {
    const MyMenu& m = MyMenu::instance();
    QList<QString> expectedOrder;
    for (const Entry& e : kEntries) {
        expectedOrder << e.name;
        QAction* a = m.item(e.name);
        ASSERT_TRUE(a) << e.name;
        EXPECT_EQ(a->objectName(), e.name);
        if (*e.text) EXPECT_EQ(a->text(), QString::fromUtf8(e.text)) << e.name;
        else
            EXPECT_TRUE(a->isSeparator()) << e.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(e.keys))) << e.name;
    }
    EXPECT_EQ(m.names(), expectedOrder) << "names are unique and in bar order";
}

TEST(MyMenu, MenusStandInOrderAndSubmenusHoldTheirItems) {
    const MyMenu& m = MyMenu::instance();
    QStringList titles;
    for (QMenu* menu : m.menus()) titles << menu->title();
    EXPECT_EQ(titles, QStringList({"File", "Edit", "Functions", "Contacts", "Help"}));
    const auto open = m.menu("FileOpen")->actions();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0]->objectName(), "FileOpenRoot");
    EXPECT_EQ(open[1]->objectName(), "FileOpenFolder");
    EXPECT_TRUE(OptionLaunch()->actions().isEmpty());
    EXPECT_EQ(OptionInfos(), m.item("OptionInfos"));
    EXPECT_EQ(m.item("NoSuchEntry"), nullptr);
}

TEST(MyMenu, NoTwoEntriesShareAShortcut) {
    QSet<QKeySequence> seen;
    for (const Entry& e : kEntries) {
        if (!*e.keys) continue;
        const QKeySequence k(QString::fromUtf8(e.keys));
        EXPECT_FALSE(seen.contains(k)) << e.keys;
        seen.insert(k);
    }
}

}  // namespace
