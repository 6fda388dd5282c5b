#pragma once
// A text laid out on the few lines of a label of fixed size, as a location
// is: broken where lines may break (after a slash, a space, a hyphen), or
// anywhere when that is what lets the whole of it fit; a text that cannot
// fit loses its middle to "…", keeping its start and its end, the volume it
// lies on and the folders nearest the item, on the last line. The lines are
// joined by line feeds, so the label draws them as they were measured.
#include <QFont>
#include <QString>

namespace platform {

struct WrappedText {
    QString shown;
    bool whole = true;  // false: its middle is left out
};

// `text` on at most `lines` lines of `width` pixels in `font`.
WrappedText wrapWithin(const QString& text, const QFont& font, int width, int lines);

}  // namespace platform
