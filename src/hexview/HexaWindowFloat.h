#pragma once
// The hexadecimal view as a floating tool window titled "Display Hexa",
// placed 3 pixels right of the main window with its top level with the main
// window's top, and pulled left to stay on the screen.
#include "hexview/HexaPresentation.h"

#include <QWidget>

namespace hexview {

class HexaWindowFloat : public QWidget, public HexaPresentation {
    Q_OBJECT
public:
    // A tool window of `host`'s window; `Show` opens it.
    explicit HexaWindowFloat(const panels::PanelHost& host);

    // Opens the window (placed beside the main window, which is repainted,
    // shown, then the host's item shows). Once: a window already shown is
    // only raised.
    void Show();

    // Closes and destroys the view; its close handling has run on return.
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

}  // namespace hexview
