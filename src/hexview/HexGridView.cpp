/*
 * Draws one of three side-by-side grids over the rows of the shared HexaView: addresses, byte
 * values in hex, or their characters. The view holds the top row, the count of visible rows and
 * the selection. Each grid mirrors them into its scroll bar in syncFromView, which runs again on
 * every gridsChanged, and sends scrolling, clicks, keys and wheel steps back to the view. Rows
 * count from 1 and the bar from 0, and a file with more rows than the bar's range holds is scaled
 * onto it.
 */
#include "hexview/HexGridView.h"

#include "hexview/HexaView.h"
#include "hexview/NumberModes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Fill of the selected row, which is drawn with white text over it.
const QColor kSelection(0x00, 0x80, 0xFF);
}

HexGridView::HexGridView(Kind kind, HexaView* view, QWidget* parent)
    : QAbstractScrollArea(parent), kind_(kind), view_(view) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setPixelSize(9);
    setFont(f);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HexGridView::scrollBarMoved);
    connect(view_, &HexaView::gridsChanged, this, &HexGridView::syncFromView);
    // One sync here gives the bar the view's range and position before the first paint.
    syncFromView();
}

void HexGridView::syncFromView() {
    // While syncing_ is set, the valueChanged the bar emits is not sent back to the view as if the
    // user had scrolled.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    const std::int64_t span = view_->maxTopRow() - 1;
    const int range = static_cast<int>(std::min<std::int64_t>(span, kMaxScrollRange));
    bar->setRange(0, range);
    bar->setPageStep(std::max(1, std::min(range, view_->visibleRows())));
    bar->setSingleStep(1);
    const std::int64_t top = view_->topRow() - 1;
    // Past kMaxScrollRange the top row is scaled onto the bar as top × range / span, in 128-bit
    // arithmetic so the product of two large counts cannot overflow: a top halfway through the
    // span lands halfway along the bar.
    const int value = span <= kMaxScrollRange ? static_cast<int>(top)
                                              : static_cast<int>(static_cast<__int128>(top) * range / span);
    bar->setValue(value);
    syncing_ = false;
    viewport()->update();
}

void HexGridView::scrollBarMoved(int value) {
    if (syncing_) return;
    const std::int64_t span = view_->maxTopRow() - 1;
    const int range = verticalScrollBar()->maximum();
    // This undoes the scaling in syncFromView. A range of 0 takes the value as it is and avoids a
    // division by zero, and the +1 turns the bar's 0-based value back into a row.
    const std::int64_t top = span <= kMaxScrollRange || range == 0
                                 ? value
                                 : static_cast<std::int64_t>(static_cast<__int128>(value) * span / range);
    view_->setTopRow(top + 1);
}

void HexGridView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The address grid speaks for the three: they are of one height.
    if (kind_ == Kind::Address) view_->setVisibleRows(std::max(1, viewport()->height() / kRowHeight));
    syncFromView();
}

// 0 stands for no row: a point above the grid or below the file's last row.
std::int64_t HexGridView::rowAt(int y) const {
    if (y < 0) return 0;
    const std::int64_t row = view_->topRow() + y / kRowHeight;
    return row <= view_->Rows() ? row : 0;
}

QString HexGridView::cellText(std::int64_t row, int column) const {
    if (kind_ == Kind::Address) return HexaView::addressText(row);
    std::uint8_t bytes[16];
    const int n = view_->rowBytes(row, bytes);
    // Columns count from 1, and a column past the bytes that a short last row holds gives an empty
    // string.
    if (column < 1 || column > n) return QString();
    const int b = bytes[column - 1];
    return kind_ == Kind::Bytes ? NumberModes::byteHex(b) : NumberModes::cellChar(b);
}

void HexGridView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int w = viewport()->width();
    const int h = viewport()->height();
    p.fillRect(QRect(0, 0, w, h), Qt::white);
    const std::int64_t rows = view_->Rows();
    const int cols = columns();
    // A fractional width spreads the viewport's leftover pixels over all the cells instead of
    // leaving them at the right edge.
    const double colWidth = static_cast<double>(w) / cols;
    const QColor text = isEnabled() ? Qt::black : QColor(0x80, 0x80, 0x80);
    std::uint8_t bytes[16];
    // Lines are drawn while they start inside the viewport, so a partly visible bottom row is
    // drawn too, and the loop stops after the file's last row.
    for (int line = 0; line * kRowHeight < h; ++line) {
        const std::int64_t row = view_->topRow() + line;
        if (row > rows) break;
        const int y = line * kRowHeight;
        const bool selected = row == view_->selectedRow();
        if (selected) p.fillRect(QRect(0, y, w, kRowHeight), kSelection);
        p.setPen(selected ? QColor(Qt::white) : text);
        if (kind_ == Kind::Address) {
            p.drawText(QRect(0, y, w, kRowHeight), Qt::AlignCenter, HexaView::addressText(row));
            continue;
        }
        const int n = view_->rowBytes(row, bytes);
        for (int c = 0; c < n; ++c) {
            const QRectF cell(c * colWidth, y, colWidth, kRowHeight);
            const QString t = kind_ == Kind::Bytes ? NumberModes::byteHex(bytes[c]) : NumberModes::cellChar(bytes[c]);
            p.drawText(cell, Qt::AlignCenter, t);
        }
    }
}

void HexGridView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // Clicking the selected row again shows it in the fields again, as after
    // Cancel emptied them.
    view_->selectRow(rowAt(e->position().toPoint().y()));
}

void HexGridView::keyPressEvent(QKeyEvent* e) {
    // A page moves one row less than fits, so one row of the old screen stays in sight, and at
    // least 1 when only one row fits.
    const std::int64_t page = std::max(1, view_->visibleRows() - 1);
    switch (e->key()) {
    case Qt::Key_Up: view_->moveSelection(-1); break;
    case Qt::Key_Down: view_->moveSelection(1); break;
    case Qt::Key_PageUp: view_->moveSelection(-page); break;
    case Qt::Key_PageDown: view_->moveSelection(page); break;
    // Home and End step by the whole row count, which from any selection is far enough to reach
    // the first or the last row.
    case Qt::Key_Home: view_->moveSelection(-view_->Rows()); break;
    case Qt::Key_End: view_->moveSelection(view_->Rows()); break;
    // Other keys go to the scroll area and are not accepted here.
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    e->accept();
}

void HexGridView::wheelEvent(QWheelEvent* e) {
    // Three rows a notch, counted from the wheel itself so that a file of
    // billions of rows scrolls as smoothly as a small one.
    wheelRemainder_ += e->angleDelta().y();
    // 120 angle units make one notch, and smaller deltas from fine wheels build up in
    // wheelRemainder_. The division truncates toward zero, so -130 gives -1 notch and keeps -10.
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    // A positive delta raises the view: two deltas of 60 add up to one notch and lower the top row
    // by 3.
    if (notches != 0) view_->setTopRow(view_->topRow() - 3 * static_cast<std::int64_t>(notches));
    e->accept();
}
