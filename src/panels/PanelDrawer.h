#pragma once
// A companion panel as a drawer: a dock on the main window's side its
// content names, neither movable nor floatable, with no title bar and no
// close box. The main window grows by the content's width while the drawer
// is shown, and follows it when the content widens or narrows. Closed,
// never hidden; the next use builds a new one.
#include "panels/PanelPresentation.h"

#include <QDockWidget>

class QMainWindow;

namespace panels {

class PanelDrawer : public QDockWidget, public PanelPresentation {
    Q_OBJECT
public:
    // A drawer over `content` (it becomes the drawer's), a child of the
    // host's window; `open` attaches it there and shows it.
    PanelDrawer(const PanelHost& host, PanelContent* content);

    // Closes and destroys the drawer; its close handling has run on return.
    void closePanel() override;

protected:
    void present() override;
    void detach() override;
    void closeEvent(QCloseEvent* e) override;

private:
    QMainWindow* main_ = nullptr;
    int grownBy_ = 0;
};

}  // namespace panels
