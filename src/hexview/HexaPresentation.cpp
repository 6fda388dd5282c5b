#include "hexview/HexaPresentation.h"

#include "app/MyMenu.h"

#include <QAction>

namespace hexview {

void HexaPresentation::showItem(const platform::FolderItem& item) {
    HexaPresenter& v = presenter();
    v.DisplayHexa(item);
    v.endEdit();
}

void HexaPresentation::showItemOnOpen() {
    if (const auto item = host_.itemToShow()) DisplayHexa(*item);
}

bool HexaPresentation::markClosed() {
    if (!PanelPresentation::markClosed()) return false;
    if (QAction* a = app::MyMenu::instance().item(QStringLiteral("OptionHexa")))
        a->setText(QStringLiteral("Show hexadecimal…"));
    return true;
}

}  // namespace hexview
