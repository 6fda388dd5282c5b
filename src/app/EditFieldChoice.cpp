#include "app/EditFieldChoice.h"

namespace app {

void EditFieldChoice::focusMoved(const void* field, Window window) {
    focused_ = field;
    if (field) {
        panelField_ = window == Window::FloatingPanel ? field : nullptr;
        return;
    }
    // Out of a panel's field into the main window, as its menu bar is
    // reached: the panel's field is kept. Anywhere else it is let go.
    if (window != Window::Main) panelField_ = nullptr;
}

void EditFieldChoice::forget(const void* field) {
    if (focused_ == field) focused_ = nullptr;
    if (panelField_ == field) panelField_ = nullptr;
}

}  // namespace app
