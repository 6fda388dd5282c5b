#pragma once
// Menu shortcuts are written in the old desktop's notation ("Cmd+Shift+D",
// "Cmd+Option+DEL", "Help"); this maps them onto Linux keys: Command is Ctrl,
// Option is Alt and the Help key is F1.
#include <QKeySequence>
#include <string_view>

namespace platform {

QKeySequence keySequenceFor(std::string_view shortcut);

}  // namespace platform
