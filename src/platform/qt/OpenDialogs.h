#pragma once
// Dialogs meet one at a time. A dialog the user has open (a sheet, a
// message, a chooser, a progress dialog) is never covered by one the
// program brings up by itself: that one waits until the user is done. And
// a dialog that closes gives the keyboard back to the window under it,
// which some window managers leave without focus otherwise.
#include <functional>

class QObject;
class QWidget;

namespace platform {

// The topmost dialog open, modal to a window or to the program, or nullptr.
QWidget* openDialog();

// Runs `fn` at once when no dialog is open, else as soon as the last one
// has closed; never once `context` is gone.
void whenNoDialogOpen(QObject* context, std::function<void()> fn);

// Hides `dialog`; when it had the keyboard, the dialog still open under it
// takes the keyboard, else the window of `under`.
void hideGivingKeyboardBack(QWidget* dialog, QWidget* under);

// For a dialog whose own event loop has just hidden it (a message box, a
// sheet run with exec()): when it had the keyboard, the window under it
// takes it back.
void giveKeyboardBack(QWidget* closed, QWidget* under);

}  // namespace platform
