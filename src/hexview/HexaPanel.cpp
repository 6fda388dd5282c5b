/*
 * Loads an item into the view and then ends any edit, shows the host's item on opening when there
 * is one, and on the first close renames the hexadecimal menu item.
 */
#include "hexview/HexaPanel.h"

#include "app/MyMenu.h"

#include <QAction>

void HexaPanel::showItem(const platform::FolderItem& item) {
    HexaView& v = view();
    v.DisplayHexa(&item);
    v.endEdit();
}

void HexaPanel::showItemOnOpen(HexaWindow* w, const panels::PanelHost& host) {
    if (const auto item = host.itemToShow()) w->view().DisplayHexa(&*item);
}

bool HexaPanel::markClosed() {
    if (closed_) return false;
    closed_ = true;
    if (QAction* a = MyMenu::instance().item(QStringLiteral("OptionHexa")))
        a->setText(QStringLiteral("Show hexadecimal…"));
    return true;
}
