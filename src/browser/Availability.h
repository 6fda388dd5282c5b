#pragma once
// What a click in the tree makes available: the item commands, the
// information panel, the hexadecimal view and dump, deleting. One rule for
// the window's handlers, driven by tests without widgets.
#include "browser/AvailabilityFlags.h"

namespace browser {

// What the current item is: a link, a pipe, a device or a socket is Special,
// which only the information panel and Delete apply to.
enum class PressedKind { Nothing, Volume, Folder, File, Special };
enum class ButtonChange { Keep, Enable, Disable };

// The toolbar buttons that follow the flags.
struct ButtonChanges {
    ButtonChange ToolInfos = ButtonChange::Keep;
    ButtonChange ToolHexa = ButtonChange::Keep;
    ButtonChange ToolDel = ButtonChange::Keep;
    bool operator==(const ButtonChanges&) const = default;
};

struct AfterPressOutcome : ButtonChanges {
    AvailabilityFlags flags;
    // Button changes and closing the panels apply only while the toolbar is shown.
    bool closePanels = false;
    bool operator==(const AfterPressOutcome&) const = default;
};

class Availability {
public:
    const AvailabilityFlags& flags() const { return flags_; }

    // A press in the tree, or any later change of its selection. `selected`
    // is the number of selected nodes as it left them (none offers no item
    // command at all); `kind` that of the current item (Nothing while there
    // is none); `withinHexaLimit` whether it passes the hexadecimal size limit.
    AfterPressOutcome pressed(int selected, PressedKind kind, bool withinHexaLimit, bool flagDelete);
    // The tree holds new roots (volumes, a folder, a search's results): no
    // row is highlighted, so nothing that acts on an item is offered, the
    // information panel included. The buttons change whether or not the
    // toolbar is shown, as for the three below.
    ButtonChanges newRoots();
    // A collapse left no row selected; deleting is withdrawn only where the
    // settings allowed it.
    ButtonChanges collapsedToNothing(bool flagDelete);
    // The current item was deleted: no row is current, so nothing that acts
    // on an item is offered, whatever takes its name later.
    ButtonChanges itemGone();
    // The selection emptied while the hexadecimal view is open.
    ButtonChanges selectionEmptied();
    // The window opens: no hexadecimal view until a file is pressed.
    void windowOpened();
    // Puts back a whole record at once; tests start from a chosen state.
    void restore(const AvailabilityFlags& flags) { flags_ = flags; }

    // The rule behind `pressed`, from `before`, the flags as the last writer
    // left them.
    static AfterPressOutcome afterPress(int selected, PressedKind pressed, bool withinHexaLimit, bool flagDelete,
                                        const AvailabilityFlags& before);

private:
    // No item to act on: no delete, file or hexadecimal command.
    void clearItemFlags();

    AvailabilityFlags flags_;
};

}  // namespace browser
