#pragma once
// A file name's or path's bytes as text to show the person. Names on Linux
// are bytes: a sequence that is not UTF-8 shows as U+FFFD, so the text is
// lossy and never leads back to the item (the item keeps its own bytes;
// opening one goes through the opener, which percent-encodes them).
#include <QString>

#include <string_view>

namespace platform {

QString displayText(std::string_view bytes);

}  // namespace platform
