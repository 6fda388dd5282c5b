// The controls each kind of window offers its window manager: never a
// minimise control, a zoom only where the window can be resized, a close
// box only where closing acts, and always
// the customised set so Qt states exactly these instead of its defaults.
#include "platform/qt/WindowDecorations.h"

#include <gtest/gtest.h>

using platform::WindowDecorations;
using Kind = WindowDecorations::Kind;

namespace {

TEST(WindowDecorations, EachKindOffersOnlyTheControlsItActsOn) {
    struct Case {
        const char* what;
        Kind kind;
        Qt::WindowType type;
        bool titled, closable, zoom;
    };
    const Case cases[] = {
        {"floating panel", Kind::Panel, Qt::Tool, true, true, false},
        {"sheet", Kind::Sheet, Qt::Dialog, true, false, false},
        {"closable sheet", Kind::ClosableSheet, Qt::Dialog, true, true, false},
        {"chooser", Kind::Chooser, Qt::Dialog, true, true, true},
        {"plain box", Kind::Plain, Qt::Dialog, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Qt::WindowFlags f = WindowDecorations::flags(c.kind);
        EXPECT_EQ(f & Qt::WindowType_Mask, c.type);
        EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(bool(f & Qt::WindowMaximizeButtonHint), c.zoom);
        EXPECT_FALSE(f & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), c.closable);
        EXPECT_EQ(bool(f & Qt::WindowTitleHint), c.titled);
        EXPECT_EQ(bool(f & Qt::FramelessWindowHint), !c.titled);
        // Without it, Qt adds its default controls to a titled window.
        if (c.titled) {
            EXPECT_TRUE(f & Qt::CustomizeWindowHint);
        }
    }
}

}  // namespace
