/*
 * Drives the main browser window through its menu items, toolbar buttons, keyboard shortcuts,
 * mouse presses and contextual menu, checking that each command is offered only when the
 * availability flags and the settings allow it and that, once triggered, it acts on the rows left
 * highlighted. The Commands fixture builds on BrowserFixture, which provides the window w, the
 * folder root and the desktop and panels objects whose dialogs, alerts and opener record what was
 * asked. A modal window is answered by a whenModal callback registered before the action that
 * shows it, so answerSheet or closeWhenShown must precede the trigger, and cancelModalWatchers
 * follows when no dialog was expected. SetUp replaces the file manager's command runner so nothing
 * runs and each argv lands in ran; TearDown puts the runner and the resources folder back.
 */
#include "BrowserFixture.h"
#include "SetFlags.h"

#include "app/AboutWindow.h"
#include "app/MyMenu.h"
#include "info/InfosContent.h"
#include "panels/PanelPresentation.h"
#include "platform/media/ResourcesFolder.h"
#include "platform/programs/FileManagerRestart.h"
#include "platform/qt/SpecialFolders.h"
#include "update/UpdateServer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

using app::AboutWindow;
using app::MyMenu;
using browser::TreeNodePtr;

// Called after a check that expects no dialog, so the answer registered for it cannot click a
// dialog shown later.
void cancelModalWatchers();

namespace {

// Looks up a menu action by its object name in the one MyMenu instance that every test here
// shares.
QAction* item(const char* name) { return MyMenu::instance().item(name); }

// Skips "." and "..", so one duplicate adds 1 and one deletion removes 1; a folder that cannot be
// opened counts 0.
int entriesIn(const std::string& folder) {
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        ::closedir(d);
    }
    return n;
}

class Commands : public BrowserFixture {
protected:
    // SizeMaxHexa 1 with FlagLimitHexa puts openSample's small.txt (10 bytes) within the
    // hexadecimal limit and large.bin (1001 bytes) over it, as the tests below expect.
    void SetUp() override {
        BrowserFixture::SetUp();
        app.SpotlightIsAvailable = true;
        app.FlagLimitHexa = true;
        app.SizeMaxHexa = 1;
        // The runner records each command line and returns an empty Result, so a restart never
        // starts or stops a real program.
        platform::FileManagerRestart::setDefaultRunner(
            [this](const std::vector<std::string>& argv, const platform::CommandRunner::Options&) {
                ran.push_back(argv);
                return platform::CommandRunner::Result{};
            });
    }
    // The runner and the resources override are reset before the base TearDown, so the next test
    // starts with the defaults.
    void TearDown() override {
        platform::FileManagerRestart::setDefaultRunner(nullptr);
        platform::ResourcesFolder::setOverride("");
        BrowserFixture::TearDown();
    }

    // A tree of a file within the hexadecimal limit, one over it and a folder.
    void openSample() {
        // Sizes sit on each side of the hexadecimal limit, and sub holds a file so its row has an
        // expander.
        file("small.txt", 10);
        file("large.bin", 1001);
        folder("sub");
        file("sub/inner.txt", 1);
        openOn();
        expand(rootNode());
    }

    // Answers the next MessageDialog with the button of that caption.
    void answerSheet(const QString& caption) {
        // Text, explanation and button captions are recorded before any click, so a test can check
        // the box even when it answers Cancel; a caption with no matching button clicks nothing.
        whenModal("MessageDialog", [this, caption](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            sheetText = box->text();
            sheetExplanation = box->informativeText();
            sheetButtons.clear();
            for (QAbstractButton* b : box->buttons()) sheetButtons << b->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption) b->click();
        });
    }
    // Closes the next modal window of that name, saying it came.
    void closeWhenShown(const char* name, bool* shown) {
        // The bool is reached through the pointer when the window shows, so it must outlive the
        // trigger; each caller passes a local that does.
        whenModal(name, [shown](QWidget* widget) {
            *shown = true;
            widget->close();
        });
    }

    // The Functions menu as it shows: its governed items' states.
    std::set<QString> enabledFunctions() {
        // Popping the menu up lets the states be read as the menu shows them; it is closed again
        // before returning. Only governed items are collected, so the set compares directly with
        // the expected ones.
        QMenu* menu = MyMenu::instance().menu("OptionMenu");
        menu->popup(QPoint(0, 0));
        std::set<QString> on;
        for (const char* n : {"OptionInfos", "OptionHexa", "OptionFind", "OptionDuplicate", "OptionDuplicateDesktop",
                              "OptionSaveHexa", "OptionDelete"})
            if (item(n)->isEnabled()) on.insert(n);
        menu->close();
        return on;
    }

    // A right press on the row, as the mouse does it: the press, then the
    // request for the contextual menu. Returns the menu that opened, if any.
    QMenu* rightClick(const TreeNodePtr& node) { return rightClickAt(centreOf(node)); }
    // If the press alone opened no popup menu, a context-menu event is sent by hand, so the view
    // gets exactly one request either way before the release. Returns null when no menu opened.
    QMenu* rightClickAt(const QPoint& p) {
        QTest::mousePress(w->MyTreeList->viewport(), Qt::RightButton, Qt::NoModifier, p);
        if (!qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->MyTreeList->viewport()->mapToGlobal(p));
            QApplication::sendEvent(w->MyTreeList->viewport(), &e);
        }
        QTest::mouseRelease(w->MyTreeList->viewport(), Qt::RightButton, Qt::NoModifier, p);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Separators become "-", matching the expected entry lists.
    static QStringList entriesOf(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    }
    // The click lands at the entry's geometry, so the choice goes through the menu's own mouse
    // handling; a missing entry fails the test without stopping it.
    static void choose(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    // A press and release on the row's expander arrow, as the mouse does it.
    void clickExpander(const TreeNodePtr& node) {
        // The expander sits in the indentation just left of the row's rectangle: half the
        // indentation left of it lands on the arrow, which onExpander confirms before the click.
        const QRect row = w->MyTreeList->visualRect(w->tree()->model()->indexOf(node.get()));
        const QPoint arrow(row.left() - w->MyTreeList->indentation() / 2, row.center().y());
        ASSERT_TRUE(w->MyTreeList->onExpander(arrow));
        QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
        settle();
    }
    // rfind with position 0 is a starts-with test; copies are named after their source, so
    // counting "small_" names tells which file was duplicated.
    std::vector<std::string> namesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(root.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }

    // Shortcuts reach the tree only once the window is active and the tree has focus; the tests
    // send their keys to MyTreeList.
    void activate() {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->MyTreeList->setFocus();
    }

    // Each command line the restart tried to run, in order.
    std::vector<std::vector<std::string>> ran;
    QString sheetText, sheetExplanation;
    QStringList sheetButtons;
};

// Settings and flags are set directly with setFlags, without clicks. For example the third row has
// del true but flagDelete false, so Delete stays off, and hexa false takes Hexa and Save
// hexadecimal with it.
TEST_F(Commands, MenuItemsFollowTheFlagsAndTheSettings) {
    openSample();
    struct Row {
        bool spotlight, flagDelete, del, file, hexa, infos;
        std::set<QString> enabled;
    } rows[] = {
        {false, false, false, false, false, false, {}},
        {true,
         true,
         true,
         true,
         true,
         true,
         {"OptionInfos", "OptionHexa", "OptionFind", "OptionDuplicate", "OptionDuplicateDesktop", "OptionSaveHexa",
          "OptionDelete"}},
        {true,
         false,
         true,
         true,
         false,
         true,
         {"OptionInfos", "OptionFind", "OptionDuplicate", "OptionDuplicateDesktop"}},
        {false, true, false, false, true, false, {"OptionHexa", "OptionSaveHexa"}},
        {false, true, true, false, false, false, {"OptionDelete"}},
        {false, false, false, true, false, false, {"OptionDuplicate", "OptionDuplicateDesktop"}},
    };
    for (const Row& r : rows) {
        // The six booleans print as 0 or 1 in the order of the Row fields.
        SCOPED_TRACE(::testing::Message() << r.spotlight << r.flagDelete << r.del << r.file << r.hexa << r.infos);
        app.SpotlightIsAvailable = r.spotlight;
        app.FlagDelete = r.flagDelete;
        setFlags(w, {.file = r.file, .infos = r.infos, .hexa = r.hexa, .del = r.del});
        EXPECT_EQ(enabledFunctions(), r.enabled);
        // Items outside the governed set are expected on whatever the flags and settings.
        for (const char* always : {"OptionFinder", "FileOpenRoot", "FileOpenFolder", "ApplePrefs", "AppleUpdate",
                                   "AppleAbout", "ContactMail", "ContactSite", "HelpGuide"})
            EXPECT_TRUE(item(always)->isEnabled()) << always;
    }
}

// Plain clicks update the items without any menu being shown. ReadVolumes replaces the tree's
// roots, leaving no row highlighted and no item to act on.
TEST_F(Commands, ClicksInTheTreeSetTheItemsWithoutAMenuShowing) {
    app.FlagDelete = true;
    openSample();
    click(child(rootNode(), "small.txt"));
    EXPECT_TRUE(item("OptionSaveHexa")->isEnabled());
    EXPECT_TRUE(item("OptionDelete")->isEnabled());
    click(child(rootNode(), "large.bin"));
    EXPECT_FALSE(item("OptionSaveHexa")->isEnabled()) << "over the hexadecimal limit";
    EXPECT_FALSE(item("OptionHexa")->isEnabled());
    EXPECT_TRUE(item("OptionDuplicate")->isEnabled());
    w->ReadVolumes();
    EXPECT_FALSE(item("OptionDuplicate")->isEnabled()) << "new roots: no item to act on";
    EXPECT_FALSE(item("OptionDelete")->isEnabled());
    EXPECT_FALSE(item("OptionInfos")->isEnabled()) << "no row highlighted";
    EXPECT_FALSE(w->MyToolBar->ToolInfos->isEnabled()) << "nor the toolbar's Infos";
}

// The Edit items act on text fields only: with a tree row selected, none does.
TEST_F(Commands, TheEditItemsAreDisabledWithATreeRowSelected) {
    openSample();
    activate();
    click(child(rootNode(), "small.txt"));
    w->MyTreeList->setFocus();
    QApplication::processEvents();
    // Emitting aboutToShow directly runs whatever updates the Edit items, without popping the menu
    // up.
    QMetaObject::invokeMethod(MyMenu::instance().menu("EditMenu"), "aboutToShow");
    for (const char* name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
        EXPECT_FALSE(item(name)->isEnabled()) << name;
}

// Every command here goes through a shortcut, not a menu item, so the flags are checked when the
// key arrives.
TEST_F(Commands, ShortcutsRespectEveryChangeOfTheFlags) {
    openSample();
    activate();
    const int before = entriesIn(root);
    click(child(rootNode(), "small.txt"));
    QTest::keyClick(w->MyTreeList, Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(entriesIn(root), before + 1) << "Ctrl+D duplicates the clicked file";

    // The flags changed by code that did not enable the menus again: the
    // shortcut still follows them.
    setFlags(w, {.file = false});
    // After setFlags turns .file off, Ctrl+D must copy nothing, so the count stays at before + 1.
    QTest::keyClick(w->MyTreeList, Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(entriesIn(root), before + 1);

    // Deleting is off in the settings: Shift+Delete asks nothing.
    click(child(rootNode(), "small.txt"));
    answerSheet("Cancel");
    QTest::keyClick(w->MyTreeList, Qt::Key_Delete, Qt::ShiftModifier);
    // The short wait gives a confirmation time to appear if Delete, off in the settings, still
    // asked.
    QTest::qWait(30);
    EXPECT_TRUE(sheetText.isEmpty());
    cancelModalWatchers();
    // With deleting allowed, the same key shows the confirmation, which Cancel dismisses, leaving
    // the file.
    app.FlagDelete = true;
    click(child(rootNode(), "small.txt"));
    answerSheet("Cancel");
    QTest::keyClick(w->MyTreeList, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(sheetText, "Do you really want to delete the file 'small.txt' ?");
}

TEST_F(Commands, EachCommandReachesItsOperation) {
    openSample();
    click(child(rootNode(), "small.txt"));
    const int before = entriesIn(root);

    // Each operation lists the folder again, which drops the selection: the
    // row is clicked again before the next command, as a person would.
    item("OptionDuplicate")->trigger();
    settle();
    EXPECT_EQ(entriesIn(root), before + 1);
    // The Desktop folder is made here for Duplicate on desktop; mkdir returning 0 proves it was
    // empty before, so a count of 1 is the copy.
    ASSERT_EQ(::mkdir(platform::SpecialFolders::Desktop().c_str(), 0755), 0);
    click(child(rootNode(), "small.txt"));
    item("OptionDuplicateDesktop")->trigger();
    settle();
    EXPECT_EQ(entriesIn(platform::SpecialFolders::Desktop()), 1);

    click(child(rootNode(), "small.txt"));
    item("OptionSaveHexa")->trigger();
    settle();
    EXPECT_EQ(desktop.dialogs.savesAsked, 1);
    // The suggested name puts " (hexa)" between the file's stem and its extension: small.txt gives
    // "small (hexa).txt".
    EXPECT_EQ(desktop.dialogs.lastSuggestedName, "small (hexa).txt");

    app.FlagDelete = true;
    click(child(rootNode(), "small.txt"));
    // The menu item and the toolbar button must lead to the same confirmation; Cancel keeps the
    // file for the next step.
    for (QAction* deleteCommand : {item("OptionDelete"), w->MyToolBar->ToolDel}) {
        sheetText.clear();
        answerSheet("Cancel");
        deleteCommand->trigger();
        EXPECT_EQ(sheetText, "Do you really want to delete the file 'small.txt' ?");
    }

    for (QAction* find : {item("OptionFind"), w->MyToolBar->ToolSearch}) {
        bool shown = false;
        closeWhenShown("SpotlightWindow", &shown);
        find->trigger();
        EXPECT_TRUE(shown) << find->objectName().toStdString();
    }
    for (QAction* prefs : {item("ApplePrefs"), w->MyToolBar->ToolPrefs}) {
        bool shown = false;
        closeWhenShown("PrefsWindow", &shown);
        prefs->trigger();
        EXPECT_TRUE(shown) << prefs->objectName().toStdString();
    }

    item("ContactMail")->trigger();
    item("ContactSite")->trigger();
    // The opener records each request in order, mail before site.
    EXPECT_EQ(desktop.opener.urls, (std::vector<std::string>{"mailto:contact@vantorel.org", "https://vantorel.org"}));

    // The folder button itself runs nothing: only its drop-down entries do.
    const int asked = desktop.dialogs.asked;
    // The open-folder button shows no dialog and adds no root: the tree still has one.
    w->MyToolBar->ToolOpen->trigger();
    EXPECT_EQ(desktop.dialogs.asked, asked);
    EXPECT_EQ(w->tree()->model()->rootCount(), 1);
}

TEST_F(Commands, UpdateOnRequestSaysWhereItWasAskedFrom) {
    openOn();
    // The versions file is cached empty: no other version is listed.
    item("AppleUpdate")->trigger();
    // The empty cached list means no newer version, so the request answers from the cache.
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "You have the last version available."}));

    ::unlink((desktop.prefsFolder() + "/.VNTVersions.txt").c_str());
    // With the cache removed, the server is overridden so that both requests fail, as the expected
    // alerts show. The toolbar and the menu give different texts, which shows where each request
    // was made. The server is reset before the check, so a failed expectation does not leave it
    // overridden.
    ASSERT_TRUE(update::UpdateServer::override(QUrl("http://127.0.0.1:1"), ""));
    desktop.alerts.events.clear();
    w->MyToolBar->ToolUpdate->trigger();
    item("AppleUpdate")->trigger();
    update::UpdateServer::reset();
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep", "Conection failed !", "beep", "Connection failed !"}));
}

TEST_F(Commands, AboutFromTheMenuWaitsForAClick) {
    openOn();
    bool timerOff = false, stillOpen = false;
    // The callback runs while the window is modal: it checks the timer is off, runs one tick by
    // hand, records that the window stayed and then clicks it, which ends the modal loop so
    // trigger returns.
    whenModal("AboutWindow", [&](QWidget* widget) {
        auto* about = static_cast<AboutWindow*>(widget);
        timerOff = !about->MyTimer->isActive();
        // Past the splash's five ticks it would have closed by itself.
        about->MyTimer_Action();
        stillOpen = about->isVisible();
        QTest::mouseClick(about, Qt::LeftButton);
    });
    item("AppleAbout")->trigger();
    EXPECT_TRUE(timerOff);
    EXPECT_TRUE(stillOpen);
}

TEST_F(Commands, UserGuideOpensFromTheResourcesOrIsSaidMissing) {
    openOn();
    // An empty temporary folder as resources: the guide is missing, so there is a beep and the
    // message, and nothing is opened.
    QTemporaryDir resources;
    platform::ResourcesFolder::setOverride(QFile::encodeName(resources.path()).toStdString());
    item("HelpGuide")->trigger();
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep", "User Guide file is missing ! It must be in the current path."}));
    EXPECT_TRUE(desktop.opener.opened.empty());

    // With UserGuide.rtfd/TXT.rtf created, the opener receives the file inside the bundle and no
    // alert is raised.
    const std::string guide = QFile::encodeName(resources.path()).toStdString() + "/UserGuide.rtfd";
    ASSERT_EQ(::mkdir(guide.c_str(), 0755), 0);
    std::ofstream(guide + "/TXT.rtf") << "{\\rtf1 guide}";
    desktop.alerts.events.clear();
    item("HelpGuide")->trigger();
    EXPECT_TRUE(desktop.alerts.events.empty());
    EXPECT_EQ(desktop.opener.opened, (std::vector<std::string>{guide + "/TXT.rtf"}));
}

// Opening what no program takes is said, over the window, not left to
// the console: the user guide, the contacts and the double click's opens.
TEST_F(Commands, AnOpenThatNoProgramTakesIsSaid) {
    file("small.txt", 1);
    openOn();
    expand(rootNode());
    QTemporaryDir resources;
    platform::ResourcesFolder::setOverride(QFile::encodeName(resources.path()).toStdString());
    const std::string guide = QFile::encodeName(resources.path()).toStdString() + "/UserGuide.rtfd";
    ASSERT_EQ(::mkdir(guide.c_str(), 0755), 0);
    std::ofstream(guide + "/TXT.rtf") << "{\\rtf1 guide}";
    // The opener refuses every request from here on, so each open must end in an alert.
    desktop.opener.taken = false;
    // Clears the records, runs the command, processes queued events so a delayed alert arrives,
    // checks the alert's only owner is the main window and returns the alert texts.
    const auto said = [&](const std::function<void()>& command) {
        desktop.alerts.events.clear();
        desktop.alerts.owners.clear();
        command();
        QApplication::processEvents();
        EXPECT_EQ(desktop.alerts.owners, (std::vector<QWidget*>{w}));
        return desktop.alerts.events;
    };
    EXPECT_EQ(said([] { item("HelpGuide")->trigger(); }),
              (std::vector<QString>{"beep", QString::fromUtf8("The user guide could not be opened: no program "
                                                              "opens \u201c%1/TXT.rtf\u201d.")
                                                .arg(QString::fromStdString(guide))}));
    EXPECT_EQ(said([] { item("ContactMail")->trigger(); }),
              (std::vector<QString>{"beep",
                                    "No mail program could be opened. The address to write to is "
                                    "contact@vantorel.org."}));
    EXPECT_EQ(said([] { item("ContactSite")->trigger(); }),
              (std::vector<QString>{"beep",
                                    "No web browser could be opened. The site's address is "
                                    "https://vantorel.org."}));
    // NodeActionFolder 1 opens the file itself and 2 its containing folder, here root, as the two
    // messages show.
    app.NodeActionFolder = 1;
    EXPECT_EQ(
        said([&] { w->MyTreeList_NodeDoubleClick(child(rootNode(), "small.txt"), 0, 0); }),
        (std::vector<QString>{"beep", QString::fromUtf8("\u201c%1\u201d could not be opened: no program opens it.")
                                          .arg(QString::fromStdString(path("small.txt")))}));
    app.NodeActionFolder = 2;
    EXPECT_EQ(said([&] { w->MyTreeList_NodeDoubleClick(child(rootNode(), "small.txt"), 0, 0); }),
              (std::vector<QString>{"beep", QString::fromUtf8("The folder \u201c%1\u201d could not be opened: no "
                                                              "program opens it.")
                                                .arg(QString::fromStdString(root))}));
    // Taken, nothing is said.
    desktop.opener.taken = true;
    desktop.alerts.events.clear();
    item("HelpGuide")->trigger();
    item("ContactMail")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(desktop.alerts.events.empty());
}

// Reads the guide from the built resources folder, with the override cleared, rather than from a
// temporary one.
TEST_F(Commands, TheBuiltGuideIsARealRichTextDocument) {
    platform::ResourcesFolder::setOverride("");
    const std::string folder = platform::ResourcesFolder::path();
    ASSERT_FALSE(folder.empty());
    std::ifstream f(folder + "/UserGuide.rtfd/TXT.rtf");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(text.size(), 100u);
    EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u);
    int depth = 0;
    // A backslash skips the next character, so escaped braces are not counted; depth must never go
    // below 0 and must end at 0.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '{')
            ++depth;
        else if (text[i] == '}')
            --depth;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << "balanced groups";
}

TEST_F(Commands, RestartingTheFileManagerAsksFirst) {
    openOn();
    // Cancel answers the confirmation, which must offer exactly two buttons, and no command is
    // run.
    answerSheet("Cancel");
    item("OptionFinder")->trigger();
    EXPECT_EQ(sheetText, "Do you really want to restart File Manager ?");
    EXPECT_EQ(sheetExplanation, QString::fromUtf8("This action can make current operations fail\u2026"));
    EXPECT_EQ(sheetButtons.size(), 2);
    EXPECT_TRUE(ran.empty()) << "Cancel runs nothing";

    answerSheet("Restart");
    item("OptionFinder")->trigger();
    ASSERT_FALSE(ran.empty());
    // The first command asks xdg-mime for the default handler of directories. The runner returns
    // an empty result, so no file manager is named and the restart reports that it did not happen.
    EXPECT_EQ(ran[0], (std::vector<std::string>{"xdg-mime", "query", "default", "inode/directory"}));
    // The desktop here names no file manager (or the tests run as the
    // superuser): the restart ended nothing, and says so.
    ASSERT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events[0], "beep");
    EXPECT_TRUE(desktop.alerts.events[1].startsWith("File Manager was not restarted: "))
        << desktop.alerts.events[1].toStdString();
}

// The cases cover a file within the hexadecimal limit, one over it and a folder, each with
// deleting allowed or not.
TEST_F(Commands, ContextualMenuEntriesInOrderWithAndWithoutDeleting) {
    openSample();
    struct Case {
        const char* row;
        bool flagDelete;
        QStringList entries;
    } cases[] = {
        {"small.txt", true, {"Duplicate", "Duplicate on desktop", "Save hexadecimal", "-", "Delete"}},
        {"small.txt", false, {"Duplicate", "Duplicate on desktop", "Save hexadecimal", "-"}},
        {"large.bin", true, {"Duplicate", "Duplicate on desktop", "-", "Delete"}},
        {"sub", false, {"Duplicate", "Duplicate on desktop", "-"}},
    };
    for (const Case& c : cases) {
        // The lambda makes ASSERT_NE end only this case, so the next row is still checked after a
        // missing menu.
        [&] {
            SCOPED_TRACE(c.row);
            app.FlagDelete = c.flagDelete;
            QMenu* menu = rightClick(child(rootNode(), c.row));
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(entriesOf(menu), c.entries);
            // A non-empty geometry for each action shows that every entry, separators too, is laid
            // out in the menu.
            for (QAction* a : menu->actions())
                EXPECT_FALSE(menu->actionGeometry(a).isEmpty())
                    << "shown: " << (a->isSeparator() ? "-" : a->text().toStdString());
            menu->close();
            QApplication::processEvents();
        }();
    }
}

TEST_F(Commands, NoContextualMenuWithoutAnItemToActOn) {
    openOn();
    w->ReadVolumes();
    QMenu* menu = rightClick(w->tree()->model()->root(0));
    // A volume row has no item, so right-clicking it opens no menu.
    EXPECT_EQ(menu, nullptr) << "a volume offers no item command";
    w->MyTreeList->clearSelection();
    // The selection is cleared but .file is forced on: with no selected node the menu builder
    // still returns false and adds nothing.
    setFlags(w, {.file = true});
    auto* base = new QMenu(w);
    EXPECT_FALSE(w->MyTreeList_ConstructContextualMenu(base, 0, 0)) << "no node selected";
    EXPECT_TRUE(base->actions().isEmpty());
    // The menu is deleted here; with w as its parent it would otherwise last until the window
    // goes.
    delete base;
}

TEST_F(Commands, RightPressMakesTheRowCurrentBeforeTheMenuActs) {
    app.FlagDelete = true;
    openSample();
    click(child(rootNode(), "large.bin"));
    // The right press moves the current item from large.bin to small.txt before the menu is built,
    // so the entries and the Delete confirmation concern small.txt.
    QMenu* menu = rightClick(child(rootNode(), "small.txt"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(w->MyFolderItem.has_value());
    EXPECT_EQ(w->MyFolderItem->name(), "small.txt");
    EXPECT_TRUE(entriesOf(menu).contains("Save hexadecimal")) << "built for the row under the pointer";
    answerSheet("Cancel");
    choose(menu, "Delete");
    EXPECT_EQ(sheetText, "Do you really want to delete the file 'small.txt' ?");
}

TEST_F(Commands, SeveralSelectedRowsRunTheMultipleOperationsFromEveryPlace) {
    app.FlagDelete = true;
    openSample();
    // A plain click, then a Ctrl click, selects both files; the flags must then report a multiple
    // selection.
    auto selectBoth = [&] {
        click(child(rootNode(), "small.txt"));
        click(child(rootNode(), "large.bin"), Qt::ControlModifier);
        ASSERT_TRUE(w->flags().FlagMultipleSelection());
    };
    selectBoth();
    const int before = entriesIn(root);
    QMenu* menu = rightClick(child(rootNode(), "large.bin"));
    ASSERT_NE(menu, nullptr);
    choose(menu, "Duplicate");
    settle();
    // Duplicate from the contextual menu copies both selected files: two new entries.
    EXPECT_EQ(entriesIn(root), before + 2);

    // The folder lists again after each operation, so both rows are selected again; the menu item
    // copies two more, four in all.
    selectBoth();
    item("OptionDuplicate")->trigger();
    settle();
    EXPECT_EQ(entriesIn(root), before + 4);

    for (QAction* deleteCommand : {item("OptionDelete"), w->MyToolBar->ToolDel}) {
        selectBoth();
        sheetText.clear();
        answerSheet("Cancel");
        deleteCommand->trigger();
        // With several rows selected, both delete commands ask the multiple-delete question, not
        // the one about a single file.
        EXPECT_EQ(sheetText, "Several items are selected. Do you really want to delete them ?")
            << deleteCommand->objectName().toStdString();
    }
}

// A click on empty space leaves no row highlighted: no item command is
// offered by any way, none acts unseen on the row pressed before, and
// nothing is asked about nothing; after the first click as after the
// second, with the toolbar shown or hidden (and shown again later).
TEST_F(Commands, NoRowHighlightedOffersNoItemCommandByAnyWay) {
    // FlagLimitHexa off makes hexadecimal available to any file, so only the missing row can turn
    // those items off.
    app.FlagDelete = true;
    app.FlagLimitHexa = false;
    openSample();
    activate();
    ASSERT_EQ(::mkdir(platform::SpecialFolders::Desktop().c_str(), 0755), 0);
    const int before = entriesIn(root);
    for (int clicks : {1, 2}) {
        for (bool toolbarShown : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << clicks << " click(s) on empty space, toolbar " << (toolbarShown ? "shown" : "hidden"));
            w->MyToolBar->setVisible(toolbarShown);
            click(child(rootNode(), "small.txt"));
            ASSERT_TRUE(item("OptionDuplicate")->isEnabled());
            ASSERT_TRUE(item("OptionInfos")->isEnabled());
            for (int i = 0; i < clicks; ++i) clickEmptySpace();
            ASSERT_TRUE(w->SelectedNodes().empty()) << "no row is highlighted";

            // OptionFind does not depend on a row, so it is the only governed item left on.
            EXPECT_EQ(enabledFunctions(), std::set<QString>{"OptionFind"}) << "the menu";
            w->MyToolBar->setVisible(true);
            for (QAction* button : {w->MyToolBar->ToolInfos, w->MyToolBar->ToolHexa, w->MyToolBar->ToolDel})
                EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();

            sheetText.clear();
            // Delete is the registered answer, so a confirmation asked for by mistake would delete
            // a file and show both in sheetText and in the entry count.
            answerSheet("Delete");
            for (const QKeyCombination key :
                 {Qt::ControlModifier | Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_D,
                  Qt::ShiftModifier | Qt::Key_Delete, Qt::ControlModifier | Qt::Key_S, Qt::ControlModifier | Qt::Key_I,
                  Qt::ControlModifier | Qt::Key_H})
                QTest::keyClick(w->MyTreeList, key.key(), key.keyboardModifiers());
            // Each key is checked by its effect: the root and Desktop counts, savesAsked and the
            // two panel switches.
            settle();
            EXPECT_TRUE(sheetText.isEmpty()) << "asked: " << sheetText.toStdString();
            cancelModalWatchers();
            EXPECT_EQ(entriesIn(root), before) << "nothing copied or deleted";
            EXPECT_EQ(entriesIn(platform::SpecialFolders::Desktop()), 0);
            EXPECT_EQ(desktop.dialogs.savesAsked, 0) << "no dump";
            EXPECT_FALSE(w->infosSwitch().isOpen());
            EXPECT_FALSE(w->hexaSwitch().isOpen());

            // The point is near the bottom of the viewport, below the few rows, so the press hits
            // empty space.
            QMenu* menu = rightClickAt(QPoint(5, w->MyTreeList->viewport()->height() - 3));
            EXPECT_EQ(menu, nullptr) << "the right click offers nothing";
            if (menu) menu->close();
            EXPECT_TRUE(desktop.alerts.events.empty());
        }
    }
}

// The view changes the selection after the press it reports: the commands
// act on exactly the rows it leaves highlighted, and Ctrl+D copies those.
TEST_F(Commands, TheCommandsActOnTheRowsTheClickLeavesHighlighted) {
    openSample();
    activate();
    // The move event is built by hand so it carries the held left button, which the view needs to
    // extend the selection while dragging.
    const auto moveHeld = [this](const TreeNodePtr& node) {
        const QPoint p = centreOf(node);
        QMouseEvent move(QEvent::MouseMove, p, w->MyTreeList->viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w->MyTreeList->viewport(), &move);
    };
    struct Case {
        const char* what;
        std::function<void()> clicks;
        std::vector<std::string> highlighted;
    };
    // Each case leaves a known set of highlighted rows; the view changes the selection after the
    // press it reports, so the checks read the final state.
    const Case cases[] = {
        {"a plain press on one of two highlighted rows",
         [&] {
             click(child(rootNode(), "small.txt"));
             click(child(rootNode(), "large.bin"), Qt::ControlModifier);
             click(child(rootNode(), "small.txt"));
         },
         {"small.txt"}},
        {"a Ctrl press taking the current row out of two",
         [&] {
             click(child(rootNode(), "small.txt"));
             click(child(rootNode(), "large.bin"), Qt::ControlModifier);
             click(child(rootNode(), "large.bin"), Qt::ControlModifier);
         },
         {"small.txt"}},
        {"a drag from one row across the next",
         [&] {
             const QPoint from = centreOf(child(rootNode(), "large.bin"));
             QTest::mousePress(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, from);
             moveHeld(child(rootNode(), "small.txt"));
             QTest::mouseRelease(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier,
                                 centreOf(child(rootNode(), "small.txt")));
         },
         {"large.bin", "small.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.clicks();
        std::vector<std::string> shown;
        for (const TreeNodePtr& n : w->SelectedNodes()) shown.push_back(n->ItemData.name());
        ASSERT_EQ(shown, c.highlighted);
        // Multiple selection is reported exactly when more than one row stays highlighted, and a
        // single highlighted row is the current item.
        EXPECT_EQ(w->flags().FlagMultipleSelection(), c.highlighted.size() > 1);
        if (c.highlighted.size() == 1) {
            EXPECT_EQ(w->MyFolderItem->name(), c.highlighted.front()) << "the highlighted row is current";
        }
        // Copies from earlier cases stay in the folder, so counts are taken before Ctrl+D and
        // compared with a rise of 1 for each highlighted name.
        const std::size_t small = namesStartingWith("small_").size(), large = namesStartingWith("large_").size();
        QTest::keyClick(w->MyTreeList, Qt::Key_D, Qt::ControlModifier);
        settle();
        const auto copied = [&](const char* name) {
            return std::find(c.highlighted.begin(), c.highlighted.end(), name) != c.highlighted.end() ? 1u : 0u;
        };
        EXPECT_EQ(namesStartingWith("small_").size(), small + copied("small.txt"));
        EXPECT_EQ(namesStartingWith("large_").size(), large + copied("large.bin"));
    }
}

TEST_F(Commands, KeyboardMovesMakeTheHighlightedRowCurrent) {
    app.FlagDelete = true;
    openSample();
    activate();
    click(child(rootNode(), "large.bin"));
    // large.bin is over the limit, so hexadecimal is off before the keyboard moves.
    ASSERT_FALSE(w->flags().HexaIsAvailable());
    w->infosSwitch().open();
    panels.calls.clear();
    // Rows in name order: large.bin, small.txt, sub.
    QTest::keyClick(w->MyTreeList, Qt::Key_Down);
    ASSERT_TRUE(w->MyFolderItem.has_value());
    EXPECT_EQ(w->MyFolderItem->name(), "small.txt");
    // Down to small.txt makes it current: the open information panel shows it and the flags now
    // allow hexadecimal.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"DisplayInfos small.txt"}));
    EXPECT_TRUE(w->flags().HexaIsAvailable()) << "the flags follow the new row";
    EXPECT_TRUE(item("OptionSaveHexa")->isEnabled());
    QTest::keyClick(w->MyTreeList, Qt::Key_Down);
    // A further Down reaches the folder sub, and Save hexadecimal goes off.
    EXPECT_EQ(w->MyFolderItem->name(), "sub");
    EXPECT_FALSE(item("OptionSaveHexa")->isEnabled());
}

TEST_F(Commands, DoubleClickActsAsTheSettingSays) {
    openSample();
    const TreeNodePtr sub = child(rootNode(), "sub");
    // The first click of a double click arrives as a click of its own.
    auto doubleClick = [&](const TreeNodePtr& node) {
        QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(node));
        QTest::mouseDClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(node));
    };

    // NodeActionFolder 0 expands and collapses a folder on double click and opens nothing.
    app.NodeActionFolder = 0;
    doubleClick(sub);
    EXPECT_TRUE(w->isExpanded(sub));
    doubleClick(sub);
    EXPECT_FALSE(w->isExpanded(sub));
    EXPECT_TRUE(desktop.opener.opened.empty());

    app.NodeActionFolder = 1;
    doubleClick(child(rootNode(), "small.txt"));
    app.NodeActionFolder = 2;
    doubleClick(child(rootNode(), "small.txt"));
    // A file's double click under 1 opens the file and under 2 opens root, in that order.
    EXPECT_EQ(desktop.opener.opened, (std::vector<std::string>{path("small.txt"), root}));
    EXPECT_FALSE(w->isExpanded(sub));

    w->ReadVolumes();
    doubleClick(w->tree()->model()->root(0));
    // On a volume, the containing-folder action has no folder: a beep only, and nothing more is
    // opened.
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep"})) << "a volume has no folder around it";
    EXPECT_EQ(desktop.opener.opened.size(), 2u);
}

TEST_F(Commands, APressOnAnExpanderLeavesTheCommandsOnTheHighlightedRow) {
    app.FlagDelete = true;
    openSample();
    activate();
    const TreeNodePtr sub = child(rootNode(), "sub");
    click(child(rootNode(), "small.txt"));
    w->infosSwitch().open();
    panels.calls.clear();

    // The arrow opens sub but leaves the selection, the current item, the hexadecimal items and
    // the panels on small.txt.
    clickExpander(sub);
    ASSERT_TRUE(w->isExpanded(sub));
    ASSERT_EQ(w->SelectedNodes(), std::vector<TreeNodePtr>{child(rootNode(), "small.txt")});
    EXPECT_EQ(w->MyFolderItem->name(), "small.txt");
    EXPECT_TRUE(w->MyToolBar->ToolHexa->isEnabled());
    EXPECT_TRUE(item("OptionSaveHexa")->isEnabled());
    EXPECT_TRUE(panels.calls.empty()) << "the panels keep showing the highlighted file";

    // Ctrl+D copies the highlighted file, not the folder whose arrow was pressed.
    QTest::keyClick(w->MyTreeList, Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(namesStartingWith("small_").size(), 1u) << "Ctrl+D copied the highlighted file";
    EXPECT_TRUE(namesStartingWith("sub_").empty()) << "not the folder whose arrow was pressed";
    // The folder that holds the copy lists again, the copy among its rows.
    ASSERT_EQ(namesStartingWith("small_").size(), 1u);
    EXPECT_TRUE(child(rootNode(), namesStartingWith("small_").front()));

    // The folder listed again shows the copy: its rows are new ones, the
    // open folder among them still open.
    const TreeNodePtr subNow = child(rootNode(), "sub");
    ASSERT_TRUE(w->isExpanded(subNow));
    click(child(rootNode(), "small.txt"));
    // Closing the folder by its arrow also keeps small.txt current, so Delete still asks about it.
    clickExpander(subNow);
    ASSERT_FALSE(w->isExpanded(subNow));
    EXPECT_EQ(w->MyFolderItem->name(), "small.txt") << "closing a folder keeps the highlighted row current";
    EXPECT_FALSE(panels.saw("DisplayInfos sub"));
    answerSheet("Cancel");
    QTest::keyClick(w->MyTreeList, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(sheetText, "Do you really want to delete the file 'small.txt' ?");

    // Nothing highlighted: the arrow opens the folder and leaves the panels open.
    w->MyTreeList->clearSelection();
    w->infosSwitch().open();
    w->hexaSwitch().open();
    panels.calls.clear();
    clickExpander(subNow);
    EXPECT_TRUE(w->isExpanded(subNow));
    EXPECT_FALSE(panels.saw("CloseInfos"));
    EXPECT_FALSE(panels.saw("CloseHexa"));
    EXPECT_TRUE(w->infosSwitch().isOpen());
}

// With expanding as the double-click action, a file has nothing to expand: no alert, no children
// listed.
TEST_F(Commands, DoubleClickingAFileWhereFoldersExpandListsNothing) {
    openSample();
    app.NodeActionFolder = 0;
    const TreeNodePtr small = child(rootNode(), "small.txt");
    QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(small));
    QTest::mouseDClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(small));
    EXPECT_TRUE(desktop.alerts.events.empty()) << "no beep, no message";
    EXPECT_TRUE(small->children.empty());

    // The file is still current after the double click, so a duplicate is made and the relisted
    // folder shows it.
    item("OptionDuplicate")->trigger();
    settle();
    const std::vector<std::string> copies = namesStartingWith("small_");
    ASSERT_EQ(copies.size(), 1u);
    const std::vector<std::string> shown = childNames(rootNode());
    EXPECT_NE(std::find(shown.begin(), shown.end(), copies[0]), shown.end()) << "the copy is listed";
}

}  // namespace

namespace {

// However a highlighted row leaves the tree (a change saved in the
// information panel that hides it, another program removing or hiding it,
// its folder closed, its volume gone, a Delete), no row is highlighted
// afterwards: no item command is offered by any way and nothing is asked.
TEST_F(Commands, AHighlightedRowThatLeavesTheTreeLeavesNoCommandOnIt) {
    // Modifying and volume updates are on so that the panel save and the unmount cases can happen;
    // the limit is off so only a missing row turns hexadecimal off.
    app.FlagDelete = true;
    app.FlagModify = true;
    app.FlagLimitHexa = false;
    app.FlagUpdateVolume = true;
    recordPanels = false;
    // Opens the information panel, applies the change, saves, waits until the save ends and lets
    // the tree relist.
    const auto saveInPanel = [this](const std::function<void(info::InfosContent*)>& change) {
        w->infosSwitch().open();
        ASSERT_NE(w->infosPanel(), nullptr);
        auto* panel = w->infosPanel()->content<info::InfosContent>();
        change(panel);
        panel->SaveGenBtn->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w->infosSaving(); }));
        settle();
    };
    struct Case {
        const char* how;
        // The row highlighted first: a path below the root, or a volume's name.
        std::string highlighted;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Hidden ticked in the panel and saved", "small.txt",
         [&] { saveInPanel([](info::InfosContent* p) { p->MaskedCB->setChecked(true); }); }},
        {"renamed in the panel to a hidden name", "small.txt",
         [&] { saveInPanel([](info::InfosContent* p) { p->FileNameEdit->setText(".small.txt"); }); }},
        {"removed by another program, its folder listed again", "small.txt",
         [&] {
             ASSERT_EQ(::remove(path("small.txt").c_str()), 0);
             w->tree()->folderChanged(root);
             settle();
         }},
        {"hidden by another program, its folder listed again", "small.txt",
         [&] {
             ASSERT_EQ(std::rename(path("small.txt").c_str(), path(".small.txt").c_str()), 0);
             w->tree()->folderChanged(root);
             settle();
         }},
        {"its folder collapsed", "sub/inner.txt",
         [&] {
             w->tree()->setExpanded(child(rootNode(), "sub"), false);
             settle();
         }},
        {"deleted", "small.txt",
         [&] {
             answerSheet("Delete");
             QTest::keyClick(w->MyTreeList, Qt::Key_Delete, Qt::ShiftModifier);
             settle();
             cancelModalWatchers();
             ASSERT_EQ(sheetText, "Do you really want to delete the file 'small.txt' ?");
         }},
        {"its volume unmounted", "USB STICK",
         [&] {
             volumes = sampleVolumes({});
             w->MyTimer_Action();
             settle();
         }},
    };
    // Each case rebuilds the files and a fresh window, since every way of leaving changes the
    // tree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        file("small.txt", 10);
        folder("sub");
        file("sub/inner.txt", 1);
        // The volume case mounts one volume and lists the volumes; setting MountedVolumes to the
        // current count makes the timer see a change only when the list shrinks.
        if (c.highlighted == "USB STICK") {
            volumes = sampleVolumes({"/media/nobody/USB STICK"});
            openOn();
            w->ReadVolumes();
            w->MountedVolumes = w->VolumeCount();
        } else {
            openOn();
            expand(rootNode());
            expand(child(rootNode(), "sub"));
        }
        activate();
        // The volume is the second root; inner.txt is found inside its open folder.
        const TreeNodePtr row = c.highlighted == "USB STICK"       ? w->tree()->model()->root(1)
                                : c.highlighted == "sub/inner.txt" ? child(child(rootNode(), "sub"), "inner.txt")
                                                                   : child(rootNode(), c.highlighted);
        ASSERT_TRUE(row);
        click(row);
        ASSERT_TRUE(w->MyToolBar->ToolInfos->isEnabled());
        ASSERT_TRUE(item("OptionInfos")->isEnabled());

        c.leave();
        ASSERT_TRUE(w->SelectedNodes().empty()) << "no row is highlighted";
        // After the row leaves, the flags equal default-built ones: nothing is offered.
        EXPECT_EQ(w->flags(), browser::AvailabilityFlags()) << "nothing is offered";
        EXPECT_EQ(enabledFunctions(), std::set<QString>{"OptionFind"}) << "the menu";
        for (QAction* button : {w->MyToolBar->ToolInfos, w->MyToolBar->ToolHexa, w->MyToolBar->ToolDel})
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();

        const int before = entriesIn(root);
        sheetText.clear();
        answerSheet("Delete");
        // Delete is the registered answer, so a command acting unseen would change the entry count
        // or record a question.
        for (const QKeyCombination key :
             {Qt::ControlModifier | Qt::Key_D, Qt::ShiftModifier | Qt::Key_Delete, Qt::ControlModifier | Qt::Key_S})
            QTest::keyClick(w->MyTreeList, key.key(), key.keyboardModifiers());
        settle();
        cancelModalWatchers();
        EXPECT_TRUE(sheetText.isEmpty()) << "asked: " << sheetText.toStdString();
        EXPECT_EQ(entriesIn(root), before) << "nothing copied or deleted";
        EXPECT_EQ(desktop.dialogs.savesAsked, 0) << "no dump";
        QMenu* menu = rightClickAt(QPoint(5, w->MyTreeList->viewport()->height() - 3));
        EXPECT_EQ(menu, nullptr) << "the right click offers nothing";
        if (menu) menu->close();

        // The window is deleted and w cleared so the next case opens its own; the fixture then
        // holds no pointer to the deleted window.
        delete MainWindow::existing();
        w = nullptr;
        // Everything under root is removed but root itself kept, so the next case's files start
        // from an empty folder.
        for (const auto& e : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(e.path());
    }
}

}  // namespace
