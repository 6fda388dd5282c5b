#pragma once
// What the hexadecimal view's two presentations, the drawer and the
// floating window, share: the content they frame, and how the main window
// shows an item on it, empties it and learns that it is open.
#include "hexview/HexaContent.h"
#include "panels/PanelHost.h"
#include "panels/PanelPresentation.h"

namespace hexview {

class HexaPresentation : public panels::PanelPresentation<HexaContent> {
public:
    HexaPresenter& presenter() const { return content()->presenter(); }
    void DisplayHexa(const platform::HeldItem& item) { presenter().DisplayHexa(item); }
    void ClearDisplay() { presenter().ClearDisplay(); }

    // Another item became current: loading empties the view, drops the
    // selection and goes back to the first row; then an edit in progress
    // ends without writing.
    void showItem(const platform::HeldItem& item) override;
    void clear() override { ClearDisplay(); }

protected:
    explicit HexaPresentation(panels::PanelHost host) : host_(std::move(host)) {}

    // What every opening does, in both presentations.
    void showItemOnOpen();

    panels::PanelHost host_;
};

}  // namespace hexview
