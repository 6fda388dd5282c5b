/*
 * Both sequences are guarded by a flag, so repeated opens or closes do nothing.
 */
#include "panels/PanelPresentation.h"

namespace panels {

PanelPresentation::PanelPresentation(PanelHost host, PanelContent* content)
    : host_(std::move(host)), content_(content) {}

void PanelPresentation::open() {
    if (opened_) return;
    opened_ = true;
    content_->opening();
    // The content is filled before present(), so the frame sizes itself for the item.
    if (const platform::HeldItem item = host_.itemToShow(); item.valid()) content_->showItem(item);
    present();
}

void PanelPresentation::showItem(const platform::HeldItem& item) { content_->showItem(item); }

void PanelPresentation::clear() { content_->clear(); }

void PanelPresentation::closing() {
    if (closed_) return;
    // Set first, so a closing reached again from these calls returns at once.
    closed_ = true;
    content_->closing();
    detach();
    if (whenClosed_) whenClosed_();
}

}  // namespace panels
