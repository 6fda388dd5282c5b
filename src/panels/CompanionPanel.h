#pragma once
// What the main window asks of a companion panel, the information panel or
// the hexadecimal view, in either of its presentations. The main window
// never knows which panel or presentation it talks to; tests give a panel
// that records the calls.
namespace platform {
class HeldItem;
}

namespace panels {

class CompanionPanel {
public:
    virtual ~CompanionPanel() = default;
    // Shows `item` as the tree's current item, as its row found it: the
    // panel keeps its own hold on that item (a duplicate of the descriptors)
    // and never looks its name up again, so what took the name since the
    // row was checked is never shown. The hexadecimal view starts again from
    // its first row and ends an edit in progress.
    virtual void showItem(const platform::HeldItem& item) = 0;
    // Empties the panel; it stays open.
    virtual void clear() = 0;
    // Closes the panel; its close handling has run on return, and the
    // presentation is gone once the event loop turns. (Not `close`: the
    // presentations are widgets, which have one.)
    virtual void closePanel() = 0;
    // False once the panel has closed, by `close` or by the user.
    virtual bool isOpen() const = 0;
};

}  // namespace panels
