// The main window's side of both companion panels alike: it builds the
// presentation the setting names, hands out the open one, and the panel's
// show-or-hide menu item says Hide exactly while the panel is open, however
// it closed.
#include "MainWindowTest.h"
#include "app/MyMenu.h"
#include "panels/PanelPresentation.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

namespace {

class BrowserPanels : public MainWindowTest {};

struct PanelCase {
    const char* item;
    const char* whenClosed;
    const char* whenOpen;
    bool drawer;
    // How the panel closes.
    const char* closer;
};

const PanelCase kCases[] = {
    {"OptionInfos", "Show informations…", "Hide informations…", true, "command"},
    {"OptionInfos", "Show informations…", "Hide informations…", false, "command"},
    {"OptionInfos", "Show informations…", "Hide informations…", false, "close box"},
    {"OptionInfos", "Show informations…", "Hide informations…", true, "preferences"},
    {"OptionHexa", "Show hexadecimal…", "Hide hexadecimal…", true, "command"},
    {"OptionHexa", "Show hexadecimal…", "Hide hexadecimal…", false, "command"},
    {"OptionHexa", "Show hexadecimal…", "Hide hexadecimal…", false, "close box"},
    {"OptionHexa", "Show hexadecimal…", "Hide hexadecimal…", true, "preferences"},
};

TEST_F(BrowserPanels, TheMenuItemSaysHideExactlyWhileThePanelIsOpen) {
    for (const PanelCase& c : kCases) {
        [&] {
            const bool infos = std::string(c.item) == "OptionInfos";
            SCOPED_TRACE(std::string(c.item) + (c.drawer ? " drawer, " : " floating, ") + c.closer);
            app.FlagInfoDrawer = app.FlagHexaDrawer = c.drawer;
            MainWindow* w = open();
            QAction* item = app::MyMenu::instance().item(c.item);
            panels::PanelSwitch& sw = infos ? w->infosSwitch() : w->hexaSwitch();
            ASSERT_EQ(item->text(), c.whenClosed);

            sw.toggle();
            ASSERT_TRUE(sw.isOpen());
            EXPECT_EQ(item->text(), c.whenOpen);
            // The presentation the setting names, built once, and the one handed out.
            panels::CompanionPanel* shown = infos ? static_cast<panels::CompanionPanel*>(w->infosPanel())
                                                  : static_cast<panels::CompanionPanel*>(w->hexaPanel());
            ASSERT_NE(shown, nullptr);
            auto* widget = dynamic_cast<QWidget*>(shown);
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->objectName().endsWith("Drawer"), c.drawer) << widget->objectName().toStdString();
            EXPECT_EQ(widget->parentWidget(), w) << "the main window owns it";

            if (std::string(c.closer) == "command") {
                sw.toggle();
            } else if (std::string(c.closer) == "close box") {
                widget->close();
            } else {
                whenModal("PrefsWindow", [](QWidget* sheet) { static_cast<QDialog*>(sheet)->reject(); });
                w->DisplayPrefs();
            }
            EXPECT_FALSE(sw.isOpen());
            EXPECT_EQ(sw.panel(), nullptr) << "nothing handed out once closed";
            EXPECT_EQ(item->text(), c.whenClosed);

            // Shown again: a new presentation, and the item says so again.
            sw.toggle();
            EXPECT_EQ(item->text(), c.whenOpen);
            sw.close();
            EXPECT_EQ(item->text(), c.whenClosed);
            delete w;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }();
    }
}

TEST_F(BrowserPanels, AWindowDestroyedWithItsPanelsOpenLeavesTheirItemsSayingShow) {
    // The menu bar outlives any one main window; a window that goes takes
    // its panels with it, and their items say so.
    for (bool drawer : {true, false}) {
        SCOPED_TRACE(drawer ? "drawers" : "floating windows");
        app.FlagInfoDrawer = app.FlagHexaDrawer = drawer;
        MainWindow* w = open();
        w->infosSwitch().open();
        w->hexaSwitch().open();
        ASSERT_EQ(app::MyMenu::instance().item("OptionHexa")->text(), "Hide hexadecimal…");
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(app::MyMenu::instance().item("OptionInfos")->text(), "Show informations…");
        EXPECT_EQ(app::MyMenu::instance().item("OptionHexa")->text(), "Show hexadecimal…");
    }
}

}  // namespace

namespace {

// A floating panel opened by its command takes the keyboard on its first
// field, where the user types, not on whichever control comes first.
TEST_F(BrowserPanels, AFloatingPanelOpensWithTheKeyboardOnItsFirstField) {
    app.FlagInfoDrawer = app.FlagHexaDrawer = false;
    MainWindow* w = open();
    pressFirstRoot(w);
    for (const bool infos : {true, false}) {
        SCOPED_TRACE(infos ? "Infos" : "Hexa");
        panels::PanelSwitch& sw = infos ? w->infosSwitch() : w->hexaSwitch();
        sw.open();
        QCoreApplication::processEvents();
        auto* shown = dynamic_cast<panels::PanelPresentation*>(sw.panel());
        ASSERT_NE(shown, nullptr);
        const QWidget* first = shown->content()->firstField();
        ASSERT_NE(first, nullptr);
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, first) << "the keys go to "
                                  << (focused ? focused->objectName().toStdString() : std::string("no control"));
        sw.close();
    }
}

}  // namespace
