#pragma once
// A file name's or path's bytes as text to show the person, in their
// visible form (platform::visibleName): every place that names an item
// shows it alike, control characters and bytes that are no UTF-8 as escapes.
#include <QString>

#include <string_view>

namespace platform {

QString displayText(std::string_view bytes);

// A tooltip of outside text (a name, a path, a date from a server) that
// shows the characters it is made of: Qt takes a tooltip that looks like
// markup as rich text, so such a one is given escaped, keeping its spaces.
QString plainToolTip(const QString& text);

// Outside text as a label, a tooltip or a view draws it: Qt takes U+009C in
// a drawn text as the separator of its length variants, draws only the first
// that fits and measures it so, and the rest is gone with no "…". Each such
// separator is shown as U+FFFD, as a character that cannot be shown is.
QString withoutLengthVariants(QString text);

}  // namespace platform
