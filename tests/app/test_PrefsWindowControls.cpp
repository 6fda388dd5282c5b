// The preferences sheet builds the controls it always had, in the same
// places, with the same texts and first states.
#include "app/App.h"
#include "app/PrefsWindow.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>
#include <QApplication>

TEST(PrefsWindowControls, TheSheetHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    app::App app;
    app::PrefsWindow sheet(nullptr, app.settings());
    // The font menu lists the fonts of this machine.
    const std::string built = widgettree::dump(&sheet, {"FontMenu"});
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "PrefsWindow.controls", built));
}

// The captions the sheet gives a size of their own keep it whatever the
// desktop's font: the labels over the menus and fields and the help text at
// 9 points, the launcher's "+" and "-" at 10.
TEST(PrefsWindowControls, SizedCaptionsKeepTheirSizeOnAnyDesktop) {
    TestDesktop desktop;
    app::App app;
    struct DesktopFont {
        const QFont before = QApplication::font();
        explicit DesktopFont(int points) {
            QFont f = before;
            f.setPointSize(points);
            QApplication::setFont(f);
        }
        ~DesktopFont() { QApplication::setFont(before); }
    } large(13);
    {
        app::PrefsWindow sheet(nullptr, app.settings());
        const struct {
            const char* name;
            int points;
        } sized[] = {
            {"StaticText1", 9}, {"StaticText2", 9},  {"StaticText3", 9}, {"StaticText8", 9}, {"StaticText20", 9},
            {"SizeText", 9},    {"StaticText15", 9}, {"AddBtn", 10},     {"DelBtn", 10},
        };
        for (const auto& s : sized) {
            SCOPED_TRACE(s.name);
            const QWidget* w = sheet.findChild<QWidget*>(s.name);
            EXPECT_NE(w, nullptr);
            if (w) {
                EXPECT_EQ(w->font().pointSize(), s.points);
            }
        }
        // A control the sheet gives no size follows the desktop.
        EXPECT_EQ(sheet.findChild<QWidget*>("StaticText9")->font().pointSize(), 13);
    }
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control.
TEST(PrefsWindowControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    app::App app;
    app::PrefsWindow sheet(nullptr, app.settings());
    EXPECT_EQ(textfit::faults(&sheet), std::vector<std::string>{});
}
