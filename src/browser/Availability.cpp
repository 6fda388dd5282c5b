/*
 * Turns tree events into the availability record and the toolbar changes that follow it.
 * afterPress is the pure rule, worked out from a copy of an earlier record. pressed feeds it the
 * held flags_ and stores the result, so each press builds on the one before. The other handlers
 * edit flags_ in place and return fixed button changes.
 */
#include "browser/Availability.h"

namespace browser {

AfterPressOutcome Availability::afterPress(int selected, PressedKind pressed, bool withinHexaLimit, bool flagDelete,
                                           const AvailabilityFlags& before) {
    AfterPressOutcome out;
    out.flags = before;
    AvailabilityFlags& f = out.flags;
    // Example: selected 0 sets every flag to false, whatever before held, closes the panels and
    // disables all three buttons.
    if (selected == 0) {
        // No row highlighted: no command has an item to act on, and none is
        // offered to act on the last one pressed, unseen.
        f = AvailabilityFlags();
        out.closePanels = true;
        out.ToolHexa = ButtonChange::Disable;
        out.ToolInfos = ButtonChange::Disable;
        out.ToolDel = ButtonChange::Disable;
        return out;
    }
    // Starting from the copy of before, file_ and special_ keep their earlier values here.
    // Example: three rows with flagDelete true disable Hexa and Infos and enable Delete.
    if (selected != 1) {
        // Several: only the commands that take a whole selection stay.
        f.multiple_ = true;
        out.closePanels = true;
        out.ToolHexa = ButtonChange::Disable;
        out.ToolInfos = ButtonChange::Disable;
        out.ToolDel = flagDelete ? ButtonChange::Enable : ButtonChange::Disable;
        f.hexa_ = false;
        f.infos_ = false;
        f.delete_ = flagDelete;
        return out;
    }
    f.multiple_ = false;
    // One row but no current item: multiple_ is cleared, and every other flag and button stays as
    // before.
    if (pressed == PressedKind::Nothing) return out;
    f.file_ = true;
    f.special_ = pressed == PressedKind::Special;
    f.infos_ = true;
    out.ToolInfos = ButtonChange::Enable;
    // Without flagDelete nothing changes: delete_ keeps its earlier value and the Delete button is
    // kept.
    auto allowDelete = [&] {
        if (!flagDelete) return;
        out.ToolDel = ButtonChange::Enable;
        f.delete_ = true;
    };
    switch (pressed) {
    case PressedKind::File:
        allowDelete();
        out.ToolHexa = withinHexaLimit ? ButtonChange::Enable : ButtonChange::Disable;
        f.hexa_ = withinHexaLimit;
        break;
    // Clearing file_ also turns duplicateAvailable off, while Infos stays enabled.
    case PressedKind::Volume:
        out.ToolHexa = ButtonChange::Disable;
        f.hexa_ = false;
        out.ToolDel = ButtonChange::Disable;
        f.delete_ = false;
        f.file_ = false;
        break;
    case PressedKind::Folder:
    case PressedKind::Special:
        out.ToolHexa = ButtonChange::Disable;
        f.hexa_ = false;
        allowDelete();
        break;
    case PressedKind::Nothing: break;
    }
    return out;
}

AfterPressOutcome Availability::pressed(int selected, PressedKind kind, bool withinHexaLimit, bool flagDelete) {
    AfterPressOutcome out = afterPress(selected, kind, withinHexaLimit, flagDelete, flags_);
    flags_ = out.flags;
    return out;
}

void Availability::clearItemFlags() {
    flags_.delete_ = false;
    flags_.file_ = false;
    flags_.hexa_ = false;
    flags_.special_ = false;
}

ButtonChanges Availability::newRoots() {
    // No row of the new roots is highlighted yet: nothing to act on.
    return itemGone();
}

// Unlike itemGone, infos_ and multiple_ survive and Infos is kept; Hexa is disabled in every case.
ButtonChanges Availability::collapsedToNothing(bool flagDelete) {
    flags_.file_ = false;
    flags_.hexa_ = false;
    flags_.special_ = false;
    ButtonChanges out{ButtonChange::Keep, ButtonChange::Disable, ButtonChange::Keep};
    if (flagDelete) {
        out.ToolDel = ButtonChange::Disable;
        flags_.delete_ = false;
    }
    return out;
}

ButtonChanges Availability::selectionEmptied() {
    clearItemFlags();
    return {ButtonChange::Keep, ButtonChange::Keep, ButtonChange::Disable};
}

// newRoots also ends here.
ButtonChanges Availability::itemGone() {
    clearItemFlags();
    flags_.infos_ = false;
    flags_.multiple_ = false;
    return {ButtonChange::Disable, ButtonChange::Disable, ButtonChange::Disable};
}

// Only hexa_ changes, and no button change is returned.
void Availability::windowOpened() { flags_.hexa_ = false; }

}  // namespace browser
