#pragma once
// A parenthesis of the search sheet: a big bold label that reports a press
// to its owner, grey while off and black while on.
#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace search {

class ParenLabel : public QLabel {
public:
    ParenLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        QFont f = font();
        f.setBold(true);
        // As high as the sheet's rows, whatever the screen's resolution: a
        // size in points grows past the label's 30 px line in every font.
        f.setPixelSize(22);
        setFont(f);
        setAlignment(Qt::AlignCenter);
        setOn(false);
    }
    // Given the press position; what it returns is the handler's own answer.
    std::function<bool(int x, int y)> onMouseDown;

    void setOn(bool on) {
        QPalette p = palette();
        const QColor c = on ? QColor(0x00, 0x00, 0x00) : QColor(0x7F, 0x7F, 0x7F);
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Disabled, QPalette::WindowText, c);
        setPalette(p);
    }
    QColor textColour() const { return palette().color(QPalette::Active, QPalette::WindowText); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (onMouseDown) onMouseDown(int(e->position().x()), int(e->position().y()));
        e->accept();
    }
};

}  // namespace search
