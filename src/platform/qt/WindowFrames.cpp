#include "platform/qt/WindowFrames.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

Box boxOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QMargins frameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect content = w->geometry();
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

// The frame the window has, or the main window's when it has none yet.
QMargins marginsOf(const QWidget* w, const QWidget* main) {
    const QMargins own = frameMargins(w);
    return w->isVisible() && !own.isNull() ? own : frameMargins(main);
}

Box areaFor(const QWidget* main) {
    const QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    return screen ? boxOf(screen->availableGeometry()) : boxOf(main->frameGeometry());
}

// Moves the window's frame to `b`; the content follows inside it.
void moveFrame(QWidget* w, const QMargins& m, const Box& b) {
    w->setGeometry(b.x + m.left(), b.y + m.top(), b.width - m.left() - m.right(), b.height - m.top() - m.bottom());
}

}  // namespace

void WindowFrames::placeBeside(QWidget* panel, const QWidget* main, WindowPlacement::Side preferred,
                               const std::vector<const QWidget*>& apart) {
    if (!panel || !main) return;
    const QMargins m = marginsOf(panel, main);
    const QSize size = panel->size().grownBy(m);
    std::vector<Box> others;
    // A panel shown a moment ago may not have its frame yet.
    for (const QWidget* w : apart)
        if (w && w != panel && w->isVisible()) others.push_back(boxOf(w->geometry().marginsAdded(marginsOf(w, main))));
    moveFrame(panel, m,
              WindowPlacement::beside(boxOf(main->frameGeometry()), size.width(), size.height(), preferred,
                                      areaFor(main), others));
}

void WindowFrames::placeOver(QWidget* sheet, const QWidget* main) {
    if (!sheet || !main) return;
    const QMargins m = marginsOf(sheet, main);
    const QSize size = sheet->size().grownBy(m);
    // The sheet's frame starts where the main window's content does, just
    // under its title bar.
    moveFrame(sheet, m,
              WindowPlacement::over(boxOf(main->frameGeometry()), size.width(), size.height(), frameMargins(main).top(),
                                    areaFor(main)));
}

}  // namespace platform
