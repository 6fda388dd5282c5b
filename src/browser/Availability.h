#pragma once

namespace browser {

// What a click in the tree makes available: the item commands, the
// information panel, the hexadecimal view and dump, deleting. One rule for
// the window's after-press handler, driven by tests without widgets.

enum class PressedKind { Nothing, Volume, Folder, File };
enum class ButtonChange { Keep, Enable, Disable };

struct AvailabilityFlags {
    bool FileIsAvailable = false;
    bool InfosIsAvailable = false;
    bool HexaIsAvailable = false;
    bool DeleteIsAvailable = false;
    bool FlagMultipleSelection = false;
    bool operator==(const AvailabilityFlags&) const = default;
};

struct AfterPressOutcome {
    AvailabilityFlags flags;
    // Button changes and closing the panels apply only while the toolbar is shown.
    ButtonChange ToolInfos = ButtonChange::Keep;
    ButtonChange ToolHexa = ButtonChange::Keep;
    ButtonChange ToolDel = ButtonChange::Keep;
    bool closePanels = false;
    bool operator==(const AfterPressOutcome&) const = default;
};

class Availability {
public:
    // `selected` is the number of selected nodes after the press; `pressed`
    // the kind of the current item (Nothing while there is none);
    // `withinHexaLimit` whether it passes the hexadecimal size limit;
    // `before` the flags as the last writer left them.
    static AfterPressOutcome afterPress(int selected, PressedKind pressed, bool withinHexaLimit, bool flagDelete,
                                        const AvailabilityFlags& before);
};

}  // namespace browser
