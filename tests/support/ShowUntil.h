#pragma once
// Showing a window until the window manager has given it what the test
// starts from (the focus, the keys): one still starting, on a busy machine,
// frames a window without focusing it (openbox, xfwm4), and a window shown
// again is focused as any new one.
#include "support/EventWait.h"

#include <QWidget>

#include <functional>

namespace testsupport {

// Shows `w` again, up to five times, until `taken` comes within `ms` of a
// showing; whether it came.
inline bool showUntil(QWidget& w, const std::function<bool()>& taken, int ms) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        w.hide();
        w.show();
        if (waitFor(taken, ms)) return true;
    }
    return false;
}

}  // namespace testsupport
