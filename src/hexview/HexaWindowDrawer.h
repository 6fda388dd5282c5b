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
    // The open drawer, or nullptr.
    static HexaWindowDrawer* existing();
    // Builds the drawer, attaches it to `host.window` and shows the host's
    // item; an open drawer is returned as it is.
    static HexaWindowDrawer* ShowWithin(const panels::PanelHost& host);

    // Closes and destroys the view; its close handling has run on return.
    void Close();
    void closePanel() override { Close(); }
    ~HexaWindowDrawer() override;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    explicit HexaWindowDrawer(QMainWindow* host);
    void Event_Close();

    QMainWindow* host_;
    int grownBy_ = 0;
};

}  // namespace hexview
