/*
 * Turns the focused field's state and the clipboard into the enabled Edit items; with no field,
 * every item stays off.
 */
#include "app/EditCommands.h"

namespace app {

EditItems EditCommands::enabledFor(const std::optional<EditField>& field, bool clipboardHasText) {
    if (!field) return {};
    const EditField& f = *field;
    EditItems e;
    e.undo = f.editable && f.undoAvailable;
    e.cut = f.editable && f.hasSelection && !f.concealed;
    // Copy needs no editability, so a read-only field still copies its selection.
    e.copy = f.hasSelection && !f.concealed;
    e.paste = f.editable && clipboardHasText;
    e.clear = f.editable && f.hasSelection;
    e.selectAll = f.hasText && !f.allSelected;
    return e;
}

}  // namespace app
