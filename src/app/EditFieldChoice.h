#pragma once
// Which text field the Edit items act on: the one that has the keyboard.
// The menu bar is the main window's, so reaching it from a floating
// panel's field hands the keyboard to the main window; the panel's field is
// still the one being edited, and stays the Edit items' field until the
// user presses in the main window, another field takes the keyboard, or
// the keyboard goes to another window. Fields are told apart by address
// only, so every case can be checked without a window.
namespace app {

class EditFieldChoice {
public:
    enum class Window { Main, FloatingPanel, Other };

    // The keyboard moved to `field` (nullptr: to no text field) in a window
    // of kind `window`.
    void focusMoved(const void* field, Window window);
    // A click or a typed key reached the main window outside its menus.
    void mainWindowPressed() { panelField_ = nullptr; }
    // `field` no longer exists.
    void forget(const void* field);
    // The field the Edit items act on, or nullptr.
    const void* field() const { return focused_ ? focused_ : panelField_; }

private:
    const void* focused_ = nullptr;
    const void* panelField_ = nullptr;
};

}  // namespace app
