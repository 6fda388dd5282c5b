#include "hexview/HexaPanel.h"

#include "app/MyMenu.h"

#include <QAction>

void HexaPanel::showItemOnOpen(HexaWindow* w, const HexaHost& host) {
    if (!host.itemToShow) return;
    if (const auto item = host.itemToShow()) w->view().DisplayHexa(&*item);
}

void HexaPanel::resetMenuOnClose() {
    if (QAction* a = MyMenu::instance().item(QStringLiteral("OptionHexa")))
        a->setText(QStringLiteral("Show hexadecimal…"));
}
