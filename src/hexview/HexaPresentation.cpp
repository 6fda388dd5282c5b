/*
 * Shows items on the presenter: a new item loads and then ends any edit; on opening, only a valid
 * host item loads.
 */
#include "hexview/HexaPresentation.h"

namespace hexview {

void HexaPresentation::showItem(const platform::HeldItem& item) {
    HexaPresenter& v = presenter();
    v.DisplayHexa(item);
    v.endEdit();
}

void HexaPresentation::showItemOnOpen() {
    if (const platform::HeldItem item = host_.itemToShow(); item.valid()) DisplayHexa(item);
}

}  // namespace hexview
