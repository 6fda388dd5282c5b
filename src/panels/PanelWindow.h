#pragma once
// A companion panel as a floating tool window titled as its content says:
// a title and a close box, nothing more, at its content's size, which no
// window manager is offered to change. It opens beside the main window on
// the side its content names, frames included and within the screen, apart
// from the other floating panel; placed again once the window manager has
// framed it, where its frame turns out other than the one it was placed for
// and so may not stay; and stays within the screen and apart when its
// content widens, never moving back a window the user moved.
// Closed, never hidden, also by its close box; the next use builds a new one.
#include "panels/PanelPresentation.h"

#include <QPoint>
#include <QWidget>

#include <vector>

namespace panels {

class PanelWindow : public QWidget, public PanelPresentation {
    Q_OBJECT
public:
    // A tool window of the host's window over `content` (it becomes the
    // window's); `open` places it and shows it.
    PanelWindow(const PanelHost& host, PanelContent* content);

    // Closes and destroys the window; its close handling has run on return.
    void closePanel() override;

protected:
    void present() override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The content's width changed with the item it shows.
    void followWidth();
    // The other floating panels of the main window, open.
    std::vector<const QWidget*> otherPanels() const;

    // Shown, not yet exposed: the window manager has not framed it yet.
    bool awaitingFrame_ = false;
    // Where the program last put its content: elsewhere, the user moved it.
    QPoint placedAt_;
};

}  // namespace panels
