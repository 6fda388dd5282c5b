#pragma once
// One companion panel as the main window drives it: whether it is open, and
// which presentation, the drawer or the floating window, the setting names
// when it opens. Every call but `open` reaches the panel only while it is
// open; the panel's own closing, the close box included, clears the flag.
// Whoever shows the flag (the panel's show-or-hide menu item) hears every
// change of it here, and from nowhere else.
#include "panels/CompanionPanel.h"

#include <functional>

namespace panels {

class PanelSwitch {
public:
    // Builds and shows the presentation (`drawer` or floating) and returns
    // it; it must call `panelClosed` when it closes.
    using Opener = std::function<CompanionPanel*(bool drawer)>;

    // Told the open flag each time it changes, before the panel is built
    // and as it closes.
    using OpenChanged = std::function<void(bool open)>;

    PanelSwitch(Opener opener, std::function<bool()> drawerChosen, OpenChanged openChanged = nullptr);

    // Tests replace the real presentations with their own.
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // The open flag: set before the panel is built, cleared by its closing.
    bool isOpen() const { return open_; }
    void open();
    void close();
    // The show and hide command.
    void toggle();
    void showItem(const platform::HeldItem& item);
    void clear();
    // The open presentation (nullptr while closed).
    CompanionPanel* panel() const { return panel_; }

    // Called by the presentation as it closes, whatever closed it; a panel
    // other than the open one changes nothing.
    void panelClosed(const CompanionPanel* closing);

private:
    void setOpen(bool open);

    Opener opener_;
    std::function<bool()> drawerChosen_;
    OpenChanged openChanged_;
    CompanionPanel* panel_ = nullptr;
    bool open_ = false;
};

}  // namespace panels
