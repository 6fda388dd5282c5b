#pragma once
// What the information panel's two presentations, the drawer and the
// floating window, share: the panel they frame, and how the main window
// shows an item on it, empties it and learns that it is open.
#include "panels/PanelPresentation.h"
#include "platform/system/HeldItem.h"

namespace info {

class InfosContent;

class InfosPresentation : public panels::PanelPresentation<InfosContent> {
public:
    void DisplayInfos(const platform::HeldItem& item);
    void ClearDisplay();

    void showItem(const platform::HeldItem& item) override { DisplayInfos(item); }
    void clear() override { ClearDisplay(); }

protected:
    // What every closing does, in both presentations; false when it has run.
    bool markClosed();
};

}  // namespace info
