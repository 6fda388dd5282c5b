#pragma once
// The hexadecimal view as a drawer: a dock on the main window's right side,
// neither movable nor floatable, with no title bar and no close box; the
// main window grows by its width while it is shown.
#include "hexview/HexaPresentation.h"

#include <QDockWidget>

namespace hexview {

class HexaWindowDrawer : public QDockWidget, public HexaPresentation {
    Q_OBJECT
public:
    // A drawer over `host`, a child of its window; `ShowWithin` opens it.
    explicit HexaWindowDrawer(const panels::PanelHost& host);

    // Attaches the drawer to `main`, shows it and opens it (the host's item
    // shows); edge 3 is the left side, any other the right. Once: a drawer
    // already shown stays as it is.
    void ShowWithin(QMainWindow* main, int edge = 2);
    // Closes and destroys the view; its close handling has run on return.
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

}  // namespace hexview
