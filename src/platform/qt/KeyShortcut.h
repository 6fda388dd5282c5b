#pragma once
// Menu shortcuts are written in the old desktop's notation ("Cmd+Shift+D",
// "Cmd+Option+DEL", "Help"); this maps them onto Linux keys: Command is Ctrl,
// Option is Alt, the Help key is F1, and Command+Option+Delete becomes
// Shift+Delete because Ctrl+Alt+Delete belongs to the desktop.
#include <QKeySequence>
#include <string_view>

namespace platform {

QKeySequence keySequenceFor(std::string_view shortcut);

}  // namespace platform
