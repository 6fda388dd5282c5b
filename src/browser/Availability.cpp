#include "browser/Availability.h"

namespace browser {

AfterPressOutcome Availability::afterPress(int selected, PressedKind pressed, bool withinHexaLimit, bool flagDelete,
                                           const AvailabilityFlags& before) {
    AfterPressOutcome out;
    out.flags = before;
    AvailabilityFlags& f = out.flags;
    if (selected != 1) {
        // None or several: only the commands that take a whole selection stay.
        f.FlagMultipleSelection = true;
        out.closePanels = true;
        out.ToolHexa = ButtonChange::Disable;
        out.ToolInfos = ButtonChange::Disable;
        out.ToolDel = flagDelete ? ButtonChange::Enable : ButtonChange::Disable;
        f.HexaIsAvailable = false;
        f.InfosIsAvailable = false;
        f.DeleteIsAvailable = flagDelete;
        return out;
    }
    f.FlagMultipleSelection = false;
    if (pressed == PressedKind::Nothing) return out;
    f.FileIsAvailable = true;
    f.InfosIsAvailable = true;
    out.ToolInfos = ButtonChange::Enable;
    auto allowDelete = [&] {
        if (!flagDelete) return;
        out.ToolDel = ButtonChange::Enable;
        f.DeleteIsAvailable = true;
    };
    switch (pressed) {
    case PressedKind::File:
        allowDelete();
        out.ToolHexa = withinHexaLimit ? ButtonChange::Enable : ButtonChange::Disable;
        f.HexaIsAvailable = withinHexaLimit;
        break;
    case PressedKind::Volume:
        out.ToolHexa = ButtonChange::Disable;
        f.HexaIsAvailable = false;
        out.ToolDel = ButtonChange::Disable;
        f.DeleteIsAvailable = false;
        f.FileIsAvailable = false;
        break;
    case PressedKind::Folder:
        out.ToolHexa = ButtonChange::Disable;
        f.HexaIsAvailable = false;
        allowDelete();
        break;
    case PressedKind::Nothing:
        break;
    }
    return out;
}

}  // namespace browser
