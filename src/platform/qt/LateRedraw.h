#pragma once
// Draws a widget once more, a moment after its paints stop. A compositing
// window manager shows a window from its own copy, refreshed where the X
// server reports the window damaged; mutter reads the window for a frame,
// then clears the damage reported, and what the window draws between the
// two is dropped with it: the screen stays one paint behind until something
// else is drawn there. A widget whose content changes twice within a few
// milliseconds (a folder drawn open at the key, its rows a moment later) is
// drawn again once the window manager has taken both, which it then reads.
#include <QObject>
#include <QTimer>

class QWidget;

namespace platform {

class LateRedraw : public QObject {
public:
    // Long enough for a window manager to draw a frame; short enough that
    // the user never waits on it.
    static constexpr int kDelayMs = 100;

    // Watches `widget`, whose child it becomes.
    explicit LateRedraw(QWidget* widget, int delayMs = kDelayMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    QWidget* widget_;
    QTimer timer_;
    bool redrawing_ = false;
};

}  // namespace platform
