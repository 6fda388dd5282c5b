#pragma once
// The hexadecimal view as a floating tool window titled "Display Hexa",
// placed 3 pixels right of the main window with its top level with the main
// window's top, and pulled left to stay on the screen.
#include "hexview/HexaPresentation.h"

#include <QWidget>

class QRect;

namespace hexview {

class HexaWindowFloat : public QWidget, public HexaPresentation {
    Q_OBJECT
public:
    static HexaWindowFloat* existing();
    // Builds the window, places it beside `host.window`, repaints the host
    // and shows the host's item; an open window is returned as it is.
    static HexaWindowFloat* Show(const panels::PanelHost& host);

    // Left edge of a view `viewWidth` wide beside a main window at `hostLeft`,
    // `hostWidth` wide, on a screen whose available area is `availableWidth` wide.
    static int placeLeft(int hostLeft, int hostWidth, int availableWidth, int viewWidth);

    // Closes and destroys the view; its close handling has run on return.
    void Close();
    void closePanel() override { Close(); }
    ~HexaWindowFloat() override;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    explicit HexaWindowFloat(QWidget* host);
    void Event_Open(const panels::PanelHost& host);
    void Event_Close();

};

}  // namespace hexview
