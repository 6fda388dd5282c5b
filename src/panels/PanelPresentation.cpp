#include "panels/PanelPresentation.h"

namespace panels {

PanelPresentation::PanelPresentation(PanelHost host, PanelContent* content)
    : host_(std::move(host)), content_(content) {}

void PanelPresentation::open() {
    if (opened_) return;
    opened_ = true;
    content_->opening();
    if (const platform::HeldItem item = host_.itemToShow(); item.valid()) content_->showItem(item);
    present();
}

void PanelPresentation::showItem(const platform::HeldItem& item) { content_->showItem(item); }

void PanelPresentation::clear() { content_->clear(); }

bool PanelPresentation::markClosed() {
    if (closed_) return false;
    closed_ = true;
    content_->closing();
    return true;
}

}  // namespace panels
