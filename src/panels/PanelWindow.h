#pragma once
// A companion panel as a floating tool window titled as its content says:
// a title and a close box, nothing more, at its content's size, which no
// window manager is offered to change. It opens beside the main window on
// the side its content names, frames included and within the screen, and
// stays within the screen when its content widens.
// Closed, never hidden, also by its close box; the next use builds a new one.
#include "panels/PanelPresentation.h"

#include <QWidget>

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

private:
    // The content's width changed with the item it shows.
    void followWidth();
};

}  // namespace panels
