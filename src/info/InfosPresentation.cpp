#include "info/InfosPresentation.h"

#include "info/InfosContent.h"

namespace info {

void InfosPresentation::DisplayInfos(const platform::HeldItem& item) { content_->DisplayInfos(item); }

void InfosPresentation::ClearDisplay() { content_->ClearDisplay(); }

bool InfosPresentation::markClosed() {
    if (!PanelPresentation::markClosed()) return false;
    // A closed panel shows nothing; it is destroyed only when the event loop
    // that closed it has control again, which a sheet or dialog opened
    // meanwhile delays.
    content_->forgetShown();
    return true;
}

}  // namespace info
