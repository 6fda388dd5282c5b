#include "hexview/HexaPresentation.h"

namespace hexview {

void HexaPresentation::showItem(const platform::FolderItem& item) {
    HexaPresenter& v = presenter();
    v.DisplayHexa(item);
    v.endEdit();
}

void HexaPresentation::showItemOnOpen() {
    if (const auto item = host_.itemToShow()) DisplayHexa(*item);
}

}  // namespace hexview
