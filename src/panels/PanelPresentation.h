#pragma once
// What both presentations of a companion panel, the drawer and the floating
// window, do alike over whichever content they frame: an opening that runs
// once and fills the content before the frame shows it, the main window's
// items and emptying handed to the content, and a closing that runs once,
// whatever closed them. Whoever builds a presentation owns it until it
// closes; a closed one destroys itself.
#include "panels/CompanionPanel.h"
#include "panels/PanelContent.h"
#include "panels/PanelHost.h"

#include <functional>

namespace panels {

class PanelPresentation : public CompanionPanel {
public:
    PanelContent* content() const { return content_; }
    // The content as the panel it is: nullptr when it is another panel's.
    template <class Content>
    Content* content() const {
        return qobject_cast<Content*>(content_);
    }

    // Opens the panel: the content reads what it reads once and shows the
    // host's item while a node is selected, then the frame shows it. Filled
    // first, the panel appears once, at the size its item needs and placed
    // for that size. Once: a panel already opened stays as it is.
    void open();

    void showItem(const platform::HeldItem& item) override;
    void clear() override;
    bool isOpen() const override { return !closed_; }
    // Told once when the panel closed, whatever closed it: its owner's
    // notice, given before the panel can close.
    void whenClosed(std::function<void()> closed) { whenClosed_ = std::move(closed); }

protected:
    // `content` becomes the frame's; the frame's constructor takes it in.
    PanelPresentation(PanelHost host, PanelContent* content);

    // Shows the filled content: docked in the main window or beside it.
    virtual void present() = 0;
    // What the frame undoes of its presenting as it closes.
    virtual void detach() {}
    // The closing, run once whoever asks first (its owner, then the window
    // system's close event, or the other way round): the content lets go of
    // what it shows at once, the frame detaches, then the owner is told. The
    // presentation is destroyed only when the event loop that closed it has
    // control again, which a sheet or dialog opened meanwhile delays.
    void closing();

    PanelHost host_;
    PanelContent* content_;

private:
    bool opened_ = false;
    bool closed_ = false;
    std::function<void()> whenClosed_;
};

}  // namespace panels
