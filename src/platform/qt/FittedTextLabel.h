#pragma once
// A text from outside (a folder's path, a sentence naming one) on a
// dialog's line of its own: it takes the width the dialog gives it and
// never asks for more, so a deep folder cannot widen the dialog beyond the
// screen. The text is shown whole on up to `lines` lines, broken after a
// slash or a space, else cut in its middle with "…", its start and its end
// kept, the whole of it in the tooltip; it is laid out again whenever the
// label's width or font changes.
#include <QLabel>
#include <QString>

namespace platform {

class FittedTextLabel final : public QLabel {
    Q_OBJECT
public:
    // With `steady`, the label is always as high as `lines` lines, so what
    // lies below stays put from one text to the next; else as high as the
    // lines it shows, one at least.
    FittedTextLabel(int lines, bool steady, QWidget* parent = nullptr);

    // The whole text, plain, as it is to be read.
    void setWhole(const QString& text);
    const QString& whole() const { return whole_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    int heightFor(int lines) const;

    int lines_;
    bool steady_;
    int linesShown_ = 1;
    QString whole_;
};

}  // namespace platform
