#pragma once
// The open presentation `P` (the drawer or the floating window) of one of
// the window's panels, the one whose content is `Content`. Every open one
// among the window's children is counted, so a panel the window built twice
// or lost track of shows too, and it must be the one the window hands out
// (`handedOut`: MainWindow::infosPanel or hexaPanel).
#include <gtest/gtest.h>

template <class P, class Content, class Window, class Panel>
P* shownPanel(const Window* w, Panel* (Window::*handedOut)() const) {
    P* found = nullptr;
    for (P* p : w->template findChildren<P*>()) {
        if (!p->isOpen() || !p->template content<Content>()) continue;
        EXPECT_EQ(found, nullptr) << "two open at once";
        found = p;
    }
    EXPECT_EQ(found, dynamic_cast<P*>((w->*handedOut)())) << "the window hands out the one open";
    return found;
}
