#pragma once
// The information panel as a drawer: a dock on the main window's left,
// neither movable nor floatable. The main window grows by its width while
// it is shown. Closed, never hidden; the next use builds a new one.
#include <QDockWidget>

#include <optional>

#include "info/InfosPresentation.h"
#include "panels/PanelHost.h"

class QMainWindow;

namespace info {

class InfosWindowDrawer : public QDockWidget, public InfosPresentation {
    Q_OBJECT
public:
    // The open drawer, or a new one (its Open runs) over `host`.
    static InfosWindowDrawer* instance(const panels::PanelHost& host);
    static InfosWindowDrawer* existing();
    ~InfosWindowDrawer() override;

    // Attaches the drawer to `main` and shows it; edge 3 is the left side.
    void ShowWithin(QMainWindow* main, int edge = 3);
    void Close();
    void closePanel() override { Close(); }

signals:
    // The drawer closed, whatever closed it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    explicit InfosWindowDrawer(const panels::PanelHost& host);
    void Event_Open();
    void Event_Close();

    QMainWindow* main_ = nullptr;
    int grownBy_ = 0;
};

}  // namespace info
