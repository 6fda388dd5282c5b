#include "hexview/HexEdit.h"

#include "hexview/HexaPresenter.h"
#include "hexview/NumberModes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace hexview {

HexEdit::HexEdit(int index, HexaPresenter* view, QWidget* parent) : QLineEdit(parent), index_(index), presenter_(view) {
    setObjectName(QStringLiteral("HexEdit%1").arg(index));
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(false);
    QFont f = font();
    f.setPixelSize(10);
    setFont(f);
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& t) { presenter_->HexEdit_TextChange(index_, t); });
}

bool HexEdit::takesCharactersOnly() const { return presenter_->CurrentMode != NumberModes::Ascii; }

void HexEdit::keyPressEvent(QKeyEvent* e) {
    switch (presenter_->HexEdit_KeyDown(e->key(), e->modifiers().toInt(), e->text())) {
    case KeyFilter::Decision::Accept: QLineEdit::keyPressEvent(e); return;
    case KeyFilter::Decision::Refuse: e->accept(); return;
    case KeyFilter::Decision::Ignore:
        // Chords edit the text only in character mode (paste, undo, ...);
        // elsewhere they go on to the window's shortcuts.
        if (takesCharactersOnly()) e->ignore();
        else
            QLineEdit::keyPressEvent(e);
        return;
    }
}

void HexEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    presenter_->HexEdit_GotFocus(index_);
    // After the click that brought the focus has placed the cursor.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void HexEdit::contextMenuEvent(QContextMenuEvent* e) {
    if (takesCharactersOnly()) e->accept();
    else
        QLineEdit::contextMenuEvent(e);
}

void HexEdit::mouseReleaseEvent(QMouseEvent* e) {
    // The middle button pastes the selection on X11.
    if (e->button() == Qt::MiddleButton && takesCharactersOnly()) {
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

}  // namespace hexview
