#include "platform/qt/WrappedText.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <vector>

namespace platform {

namespace {

// Where each line of `text` starts, laid out at `width` as `mode` breaks it.
std::vector<qsizetype> lineStarts(const QString& text, const QFont& font, int width, QTextOption::WrapMode mode) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    std::vector<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}

QString joined(const QString& text, const std::vector<qsizetype>& starts) {
    QString out;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        if (i > 0) out += '\n';
        out += text.mid(starts[i], end - starts[i]);
    }
    return out;
}

// A label draws each of its lines again, in its own way of breaking: a
// plain one where words break or anywhere, one the mouse can select only
// between words. A line that Qt let end a fraction of a pixel past the width
// when breaking anywhere can be broken again that way, and then shows a line
// more than the label has; so a line is taken as fitting only when it stays
// one line in both.
bool staysOneLine(const QString& line, const QFont& font, int width) {
    for (const auto mode : {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::WordWrap})
        if (lineStarts(line, font, width, mode).size() > 1) return false;
    return lineStarts(line, font, width, QTextOption::WrapAnywhere).size() <= 1;
}

bool eachStaysOneLine(const QString& text, const std::vector<qsizetype>& starts, const QFont& font, int width) {
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        if (!staysOneLine(text.mid(starts[i], end - starts[i]), font, width)) return false;
    }
    return true;
}

// Where the lines of `text` start when broken as `mode` says, each line one
// the label draws as one at `width`: measured a pixel narrower at a time
// until each is. The overshoot is a fraction of a pixel, so a few pixels
// settle it; a glyph wider than the label never fits, and is left as it was.
std::vector<qsizetype> drawnLineStarts(const QString& text, const QFont& font, int width, QTextOption::WrapMode mode) {
    constexpr int kNarrowerAtMost = 4;
    const std::vector<qsizetype> first = lineStarts(text, font, width, mode);
    for (int room = width; room > 0 && room >= width - kNarrowerAtMost; --room) {
        std::vector<qsizetype> starts = room == width ? first : lineStarts(text, font, room, mode);
        if (eachStaysOneLine(text, starts, font, width)) return starts;
    }
    return first;
}

}  // namespace

WrappedText wrapWithin(const QString& text, const QFont& font, int width, int lines) {
    if (text.isEmpty() || lines < 1) return {text, true};
    if (lines == 1) {
        const QString cut = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
        return {cut, cut == text};
    }
    const auto words = drawnLineStarts(text, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (int(words.size()) <= lines) return {joined(text, words), true};
    // Filled to each line's end, a name wider than a line may still fit.
    const auto anywhere = drawnLineStarts(text, font, width, QTextOption::WrapAnywhere);
    if (int(anywhere.size()) <= lines) return {joined(text, anywhere), true};

    // The first lines as they break, then "…" and as much of the end as the
    // last line holds, from a character's start.
    const qsizetype rest = words[std::size_t(lines - 1)];
    std::vector<qsizetype> starts;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(rest);
    for (qsizetype at = rest; at >= 0 && at < text.size(); at = characters.toNextBoundary()) starts.push_back(at);
    const QChar ellipsis(0x2026);
    // The fewest characters dropped: more of the end only ever widens it.
    std::size_t low = 0, high = starts.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (staysOneLine(ellipsis + text.mid(starts[mid]), font, width)) high = mid;
        else
            low = mid + 1;
    }
    const QString tail = low < starts.size() ? text.mid(starts[low]) : QString();
    std::vector<qsizetype> head(words.begin(), words.begin() + (lines - 1));
    QString shown = joined(text.left(rest), head);
    if (!shown.isEmpty()) shown += '\n';
    return {shown + ellipsis + tail, false};
}

}  // namespace platform
