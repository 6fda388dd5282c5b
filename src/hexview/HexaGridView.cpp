/*
 * Paints one of three row grids, for addresses, byte cells or character cells, over the rows of
 * the shared HexaPresenter. The presenter holds the top row, the count of visible rows, the
 * selection and the cell texts. Each gridsChanged reruns syncFromView, which maps the top row onto
 * the vertical scroll bar. Scrolling, wheel steps, clicks and keys go back to the presenter, which
 * then signals again. Rows count from 1 and the bar from 0, and more rows than the bar's range are
 * scaled onto it.
 */
#include "hexview/HexaGridView.h"

#include "hexview/HexaPresenter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace hexview {

namespace {
// Fill of the selected row, drawn under white text.
const QColor kSelection(0x00, 0x80, 0xFF);

// Address grids never ask for cells, so every kind other than Bytes maps to Characters.
HexaPresenter::Cells cellsOf(HexaGridView::Kind kind) {
    return kind == HexaGridView::Kind::Bytes ? HexaPresenter::Cells::Bytes : HexaPresenter::Cells::Characters;
}
}  // namespace

HexaGridView::HexaGridView(Kind kind, HexaPresenter* view, QWidget* parent)
    : QAbstractScrollArea(parent), kind_(kind), presenter_(view) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setPixelSize(9);
    setFont(f);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HexaGridView::scrollBarMoved);
    connect(presenter_, &HexaPresenter::gridsChanged, this, &HexaGridView::syncFromView);
    // Syncing once here gives the bar the presenter's range and position before anything is
    // painted.
    syncFromView();
}

void HexaGridView::syncFromView() {
    // While syncing_ is set, scrollBarMoved ignores the valueChanged that setRange and setValue
    // emit, so the presenter's own top row is not written back to it.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    const std::int64_t span = presenter_->maxTopRow() - 1;
    const int range = static_cast<int>(std::min<std::int64_t>(span, kMaxScrollRange));
    bar->setRange(0, range);
    // The page step is the visible row count, kept between 1 and the range.
    bar->setPageStep(std::max(1, std::min(range, presenter_->visibleRows())));
    bar->setSingleStep(1);
    const std::int64_t top = presenter_->topRow() - 1;
    const int value =
        span <= kMaxScrollRange ? static_cast<int>(top) : static_cast<int>(static_cast<__int128>(top) * range / span);
    bar->setValue(value);
    syncing_ = false;
    viewport()->update();
}

void HexaGridView::scrollBarMoved(int value) {
    if (syncing_) return;
    const std::int64_t span = presenter_->maxTopRow() - 1;
    const int range = verticalScrollBar()->maximum();
    // This maps the bar back to a top row, scaling up when the bar is capped. The range == 0 test
    // avoids a division by zero, and the +1 turns the 0-based value into a row.
    const std::int64_t top = span <= kMaxScrollRange || range == 0
                                 ? value
                                 : static_cast<std::int64_t>(static_cast<__int128>(value) * span / range);
    presenter_->setTopRow(top + 1);
}

void HexaGridView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The address grid speaks for the three: they are of one height.
    if (kind_ == Kind::Address) presenter_->setVisibleRows(std::max(1, viewport()->height() / kRowHeight));
    syncFromView();
}

// 0 means no row: a point above the grid or past the last row.
std::int64_t HexaGridView::rowAt(int y) const {
    if (y < 0) return 0;
    const std::int64_t row = presenter_->topRow() + y / kRowHeight;
    return row <= presenter_->Rows() ? row : 0;
}

QString HexaGridView::cellText(std::int64_t row, int column) const {
    if (kind_ == Kind::Address) return HexaPresenter::addressText(row);
    std::array<QString, 16> cells;
    // rowCells answers how many cells the row has, fewer than 16 on the last row, and columns
    // count from 1.
    const int n = presenter_->rowCells(row, cellsOf(kind_), cells);
    if (column < 1 || column > n) return QString();
    return cells[static_cast<std::size_t>(column - 1)];
}

void HexaGridView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int w = viewport()->width();
    const int h = viewport()->height();
    p.fillRect(QRect(0, 0, w, h), Qt::white);
    const std::int64_t rows = presenter_->Rows();
    const int cols = columns();
    // Cells take fractional widths so that the viewport's width is shared out evenly.
    const double colWidth = static_cast<double>(w) / cols;
    const QColor text = isEnabled() ? Qt::black : QColor(0x80, 0x80, 0x80);
    std::array<QString, 16> cells;
    // Lines are drawn while they begin inside the viewport, so the cut-off bottom line shows too,
    // and drawing stops past the file's last row.
    for (int line = 0; line * kRowHeight < h; ++line) {
        const std::int64_t row = presenter_->topRow() + line;
        if (row > rows) break;
        const int y = line * kRowHeight;
        const bool selected = row == presenter_->selectedRow();
        if (selected) p.fillRect(QRect(0, y, w, kRowHeight), kSelection);
        p.setPen(selected ? QColor(Qt::white) : text);
        if (kind_ == Kind::Address) {
            p.drawText(QRect(0, y, w, kRowHeight), Qt::AlignCenter, HexaPresenter::addressText(row));
            continue;
        }
        // Only the row's own cells are drawn, so a short last row leaves its trailing columns
        // blank.
        const int n = presenter_->rowCells(row, cellsOf(kind_), cells);
        for (int c = 0; c < n; ++c) {
            const QRectF cell(c * colWidth, y, colWidth, kRowHeight);
            p.drawText(cell, Qt::AlignCenter, cells[static_cast<std::size_t>(c)]);
        }
    }
}

void HexaGridView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // Clicking the selected row again shows it in the fields again, as after
    // Cancel emptied them.
    presenter_->selectRow(rowAt(e->position().toPoint().y()));
}

void HexaGridView::keyPressEvent(QKeyEvent* e) {
    // One row less than a screen, at least 1, so a page step keeps one row of the old screen in
    // view.
    const std::int64_t page = std::max(1, presenter_->visibleRows() - 1);
    switch (e->key()) {
    case Qt::Key_Up: presenter_->moveSelection(-1); break;
    case Qt::Key_Down: presenter_->moveSelection(1); break;
    case Qt::Key_PageUp: presenter_->moveSelection(-page); break;
    case Qt::Key_PageDown: presenter_->moveSelection(page); break;
    // A step as long as the whole file reaches the first or the last row from any selection.
    case Qt::Key_Home: presenter_->moveSelection(-presenter_->Rows()); break;
    case Qt::Key_End: presenter_->moveSelection(presenter_->Rows()); break;
    // Keys not handled here go to the scroll area, unaccepted.
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    e->accept();
}

void HexaGridView::wheelEvent(QWheelEvent* e) {
    // Three rows a notch, counted from the wheel itself so that a file of
    // billions of rows scrolls as smoothly as a small one.
    wheelRemainder_ += e->angleDelta().y();
    // 120 angle units are one notch, and fine-grained deltas add up in wheelRemainder_ until they
    // make one. Truncation toward zero keeps the sign, so -130 is -1 notch and leaves -10.
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    // Each notch away from the user lowers the top row by 3 and scrolls the grids up.
    if (notches != 0) presenter_->setTopRow(presenter_->topRow() - 3 * static_cast<std::int64_t>(notches));
    e->accept();
}

}  // namespace hexview
