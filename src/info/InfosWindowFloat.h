#pragma once
// The information panel as a floating tool window, placed left of the main
// window when it opens. Closed, never hidden, also by its close box.
#include <QWidget>

#include "info/InfosPresentation.h"
#include "panels/PanelHost.h"

namespace info {

class InfosWindowFloat : public QWidget, public InfosPresentation {
    Q_OBJECT
public:
    // A tool window of `host`'s window; `Show` opens it.
    explicit InfosWindowFloat(const panels::PanelHost& host);

    // Opens the window (its Open runs: placed beside the main window, then
    // filled) and shows it. Once: a window already shown is only raised.
    void Show();
    // Closes and destroys the window; its close handling has run on return.
    void Close();
    void closePanel() override { Close(); }

signals:
    // The window closed, whatever closed it.
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Event_Open();
    void Event_Close();
};

}  // namespace info
