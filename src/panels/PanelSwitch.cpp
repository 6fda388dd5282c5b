/*
 * Tracks one panel's open flag and presentation. Each flag change is reported to openChanged_, and
 * presentations are built through opener_ with the drawer setting read at each open.
 */
#include "panels/PanelSwitch.h"

namespace panels {

PanelSwitch::PanelSwitch(Opener opener, std::function<bool()> drawerChosen, OpenChanged openChanged)
    : opener_(std::move(opener)), drawerChosen_(std::move(drawerChosen)), openChanged_(std::move(openChanged)) {}

void PanelSwitch::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    if (openChanged_) openChanged_(open);
}

void PanelSwitch::open() {
    // Set first: the panel, opening, may already ask whether it is open.
    setOpen(true);
    // A held panel that is still open stays; one that has closed is replaced.
    if (panel_ && panel_->isOpen()) return;
    panel_ = opener_ ? opener_(drawerChosen_ && drawerChosen_()) : nullptr;
}

void PanelSwitch::close() {
    if (!open_) return;
    CompanionPanel* p = panel_;
    // Cleared first: a panelClosed call made by the closing then only clears the flag, and the
    // setOpen below does nothing.
    panel_ = nullptr;
    if (p && p->isOpen()) p->closePanel();
    setOpen(false);
}

void PanelSwitch::toggle() {
    if (!open_) open();
    else
        close();
}

void PanelSwitch::showItem(const platform::HeldItem& item) {
    if (open_ && panel_) panel_->showItem(item);
}

void PanelSwitch::clear() {
    if (open_ && panel_) panel_->clear();
}

void PanelSwitch::panelClosed(const CompanionPanel* closing) {
    if (panel_ && closing != panel_) return;
    panel_ = nullptr;
    setOpen(false);
}

}  // namespace panels
