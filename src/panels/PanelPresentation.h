#pragma once
// What both presentations of a companion panel, the drawer and the floating
// window, have alike whichever panel they frame: the content they frame,
// built by their constructor and owned by them, an opening that runs once
// and a closing that runs once, whatever closed them. Whoever builds a
// presentation owns it until it closes; a closed one destroys itself.
#include "panels/CompanionPanel.h"

namespace panels {

template <class Content>
class PanelPresentation : public CompanionPanel {
public:
    Content* content() const { return content_; }
    bool isOpen() const override { return !closed_; }

protected:
    // True the first time only: a presentation is shown, placed and filled
    // once, however often it is asked to show.
    bool markOpened() {
        if (opened_) return false;
        opened_ = true;
        return true;
    }
    // True the first time only: a presentation closed by its owner and then
    // by the window system's close event runs its closing once.
    bool markClosed() {
        if (closed_) return false;
        closed_ = true;
        return true;
    }

    Content* content_ = nullptr;

private:
    bool opened_ = false;
    bool closed_ = false;
};

}  // namespace panels
