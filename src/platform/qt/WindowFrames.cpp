#include "platform/qt/WindowFrames.h"

#include <QGuiApplication>
#include <QMainWindow>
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

bool isFramed(const QWidget* w) { return w->isVisible() && !frameMargins(w).isNull(); }

// The frame the window has; one not framed yet is taken to get the frame of
// a window of its kind that has one (a window manager frames a utility
// window apart from the main window: mutter's title bar is lower, kwin's
// may have no border), else the main window's.
QMargins marginsOf(const QWidget* w, const QWidget* main, const std::vector<const QWidget*>& kin = {}) {
    if (isFramed(w)) return frameMargins(w);
    for (const QWidget* k : kin)
        if (k && k != w && isFramed(k)) return frameMargins(k);
    return frameMargins(main);
}

// The main window's frame from its top to the bottom of its menu bar: its
// title bar and its menus, which a panel leaves within reach. A menu bar
// the desktop shows apart from the window takes none of it.
int headOf(const QWidget* main) {
    int head = frameMargins(main).top();
    if (const auto* w = qobject_cast<const QMainWindow*>(main))
        if (const QWidget* menus = w->menuWidget(); menus && menus->isVisible()) head += menus->geometry().bottom() + 1;
    return head;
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

namespace {

// The frames of the other panels, each as framed or as it will be.
std::vector<Box> framesOf(const QWidget* panel, const QWidget* main, const std::vector<const QWidget*>& apart) {
    std::vector<Box> others;
    // A panel shown a moment ago may not have its frame yet.
    for (const QWidget* w : apart)
        if (w && w != panel && w->isVisible())
            others.push_back(boxOf(w->geometry().marginsAdded(marginsOf(w, main, apart))));
    return others;
}

}  // namespace

void WindowFrames::placeBeside(QWidget* panel, const QWidget* main, WindowPlacement::Side preferred,
                               const std::vector<const QWidget*>& apart) {
    if (!panel || !main) return;
    const QMargins m = marginsOf(panel, main, apart);
    const QSize size = panel->size().grownBy(m);
    moveFrame(panel, m,
              WindowPlacement::beside(boxOf(main->frameGeometry()), size.width(), size.height(), preferred,
                                      areaFor(main), framesOf(panel, main, apart), headOf(main)));
}

bool WindowFrames::placeAgainUnlessItMayStay(QWidget* panel, const QWidget* main, WindowPlacement::Side preferred,
                                             const std::vector<const QWidget*>& apart) {
    if (!panel || !main) return false;
    const Box shown = boxOf(panel->geometry().marginsAdded(marginsOf(panel, main, apart)));
    if (WindowPlacement::mayStay(shown, boxOf(main->frameGeometry()), preferred, areaFor(main),
                                 framesOf(panel, main, apart), headOf(main)))
        return false;
    placeBeside(panel, main, preferred, apart);
    return true;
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
