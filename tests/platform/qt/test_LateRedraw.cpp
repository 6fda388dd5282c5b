#include "platform/qt/LateRedraw.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPaintEvent>
#include <QWidget>

namespace {

using testsupport::settle;
using testsupport::waitFor;

class CountedPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

constexpr int kDelayMs = 40;

// The widget shown, its own first paints over.
void show(CountedPaints& w) {
    w.resize(120, 80);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.paints > 0; }, 5000)) << "never painted";
    settle(10 * kDelayMs);
}

TEST(LateRedraw, PaintsCloseTogetherAreFollowedByOneMore) {
    CountedPaints w;
    new platform::LateRedraw(&w, kDelayMs);
    show(w);
    const int before = w.paints;
    for (int i = 0; i < 4; ++i) w.repaint();
    ASSERT_EQ(w.paints, before + 4);
    EXPECT_TRUE(waitFor([&] { return w.paints == before + 5; }, 5000)) << "no paint followed";
    // Its own paint starts no other: it would draw the widget for good.
    settle(10 * kDelayMs);
    EXPECT_EQ(w.paints, before + 5);
}

TEST(LateRedraw, AWidgetHiddenMeanwhileIsLeftAlone) {
    CountedPaints w;
    new platform::LateRedraw(&w, kDelayMs);
    show(w);
    w.repaint();
    const int before = w.paints;
    w.hide();
    settle(10 * kDelayMs);
    EXPECT_EQ(w.paints, before);
    // Shown again, it draws and is drawn once more as any paint is.
    w.show();
    EXPECT_TRUE(waitFor([&] { return w.paints >= before + 2; }, 5000));
}

// A control changed over a watched widget (a panel's label given a folder's
// size) is drawn once more with it: the label draws over the widget, whose
// paint wakes the redraw, which draws the label again too.
TEST(LateRedraw, AControlChangedOverTheWidgetIsDrawnOnceMoreWithIt) {
    CountedPaints w;
    auto* label = new CountedPaints;
    label->setParent(&w);
    label->setGeometry(10, 10, 60, 20);
    new platform::LateRedraw(&w, kDelayMs);
    show(w);
    const int before = label->paints;
    label->repaint();
    ASSERT_EQ(label->paints, before + 1);
    EXPECT_TRUE(waitFor([&] { return label->paints == before + 2; }, 5000)) << "the control was not drawn again";
    settle(10 * kDelayMs);
    EXPECT_EQ(label->paints, before + 2) << "once, not for good";
}

}  // namespace
