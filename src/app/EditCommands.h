#pragma once
// Which Edit items act on the focused field. The items are the desktop's
// standard editing commands, and they act on text fields only: with a tree
// row, a button or no field at all in focus, each would do nothing, so none
// is enabled.
#include <optional>

namespace app {

// What the focused text field allows.
struct EditField {
    bool editable = false;   // not read-only
    bool concealed = false;  // a password: its text is never copied out
    bool hasText = false;
    bool hasSelection = false;
    bool allSelected = false;
    bool undoAvailable = false;
};

struct EditItems {
    bool undo = false;
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool clear = false;  // "Delete": removes the selected text
    bool selectAll = false;
    bool operator==(const EditItems&) const = default;
};

class EditCommands {
public:
    // `field` is nothing when no text field has the focus.
    static EditItems enabledFor(const std::optional<EditField>& field, bool clipboardHasText);
};

}  // namespace app
