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

// Hides `dialog` and deletes it later; when it had the keyboard, the dialog
// still open under it takes the keyboard, else the window of `under`. A
// dialog the window system has not yet put on the screen goes once it is
// there (within a bound): `dialog` may outlive the call by that much.
void dismissGivingKeyboardBack(QWidget* dialog, QWidget* under);

// For a dialog whose own event loop has just hidden it (a message box, a
// sheet run with exec()): when it had the keyboard, the window under it
// takes it back.
void giveKeyboardBack(QWidget* closed, QWidget* under);

}  // namespace platform
