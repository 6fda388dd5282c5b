#include "hexview/HexaPresentation.h"

#include "app/MyMenu.h"

#include <QAction>

namespace hexview {

void HexaPresentation::showItem(const platform::FolderItem& item) {
    HexaPresenter& v = presenter();
    v.DisplayHexa(item);
    v.endEdit();
}

void HexaPresentation::showItemOnOpen(HexaContent* w, const panels::PanelHost& host) {
    if (const auto item = host.itemToShow()) w->presenter().DisplayHexa(*item);
}

bool HexaPresentation::markClosed() {
    if (!PanelPresentation::markClosed()) return false;
    if (QAction* a = app::MyMenu::instance().item(QStringLiteral("OptionHexa")))
        a->setText(QStringLiteral("Show hexadecimal…"));
    return true;
}

}  // namespace hexview
