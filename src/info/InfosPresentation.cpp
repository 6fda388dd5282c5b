#include "info/InfosPresentation.h"

#include <QAction>

#include "app/MyMenu.h"
#include "info/InfosPanel.h"

namespace info {

void InfosPresentation::DisplayInfos(const std::optional<platform::FolderItem>& item) { panel_->DisplayInfos(item); }

void InfosPresentation::ClearDisplay() { panel_->ClearDisplay(); }

bool InfosPresentation::markClosed() {
    if (closed_) return false;
    closed_ = true;
    if (QAction* a = OptionInfos()) a->setText(QStringLiteral("Show informations…"));
    return true;
}

}  // namespace info
