#pragma once
// The information panel as a drawer: a dock on the main window's left,
// neither movable nor floatable. The main window grows by its width while
// it is shown. Closed, never hidden; the next use builds a new one.
#include <QDockWidget>

#include "info/InfosPresentation.h"
#include "panels/PanelHost.h"

class QMainWindow;

namespace info {

class InfosWindowDrawer : public QDockWidget, public InfosPresentation {
    Q_OBJECT
public:
    // A drawer over `host`, a child of its window; `ShowWithin` opens it.
    explicit InfosWindowDrawer(const panels::PanelHost& host);

    // Opens the drawer (its Open runs), attaches it to `main` and shows it;
    // edge 2 is the right side, any other the left. Once: a drawer already
    // shown stays as it is.
    void ShowWithin(QMainWindow* main, int edge = 3);
    // Closes and destroys the drawer; its close handling has run on return.
    void Close();
    void closePanel() override { Close(); }

signals:
    // The drawer closed, whatever closed it.
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Event_Open();
    void Event_Close();

    QMainWindow* main_ = nullptr;
    int grownBy_ = 0;
};

}  // namespace info
