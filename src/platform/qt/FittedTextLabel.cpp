#include "platform/qt/FittedTextLabel.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/WrappedText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace platform {

FittedTextLabel::FittedTextLabel(int lines, bool steady, QWidget* parent)
    : QLabel(parent), lines_(std::max(1, lines)), steady_(steady) {
    // Text from the user's disk: never markup.
    setTextFormat(Qt::PlainText);
    // The lines are broken here, where they are measured: the label's own
    // wrapping would break them again, and its width would follow the text.
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // As wide as the dialog makes it, whatever the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FittedTextLabel::setWhole(const QString& text) {
    whole_ = text;
    fit();
}

int FittedTextLabel::heightFor(int lines) const {
    const QMargins m = contentsMargins();
    // Measured as the label draws lines, which may stand a pixel apart
    // from the font's line spacing.
    QStringList rows;
    for (int i = 0; i < lines; ++i) rows << QStringLiteral("Xg");
    const int drawn =
        fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), int(alignment()), rows.join('\n')).height();
    return drawn + m.top() + m.bottom() + 2 * margin();
}

QSize FittedTextLabel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 20, heightFor(steady_ ? lines_ : linesShown_)};
}

QSize FittedTextLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void FittedTextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedTextLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        fit();
    }
}

void FittedTextLabel::fit() {
    const int width = std::max(1, contentsRect().width() - 2 * margin());
    const WrappedText w = wrapWithin(whole_, font(), width, lines_);
    // Set only when it changes: setting a label's text asks its layout again.
    if (text() != w.shown) setText(w.shown);
    setToolTip(w.whole ? QString() : plainToolTip(whole_));
    const int shown = std::max(1, int(w.shown.count('\n')) + 1);
    if (shown != linesShown_) {
        linesShown_ = shown;
        // Only the height follows the text; the width never does.
        if (!steady_) updateGeometry();
    }
}

}  // namespace platform
