#include "browser/BrowserTreeView.h"

#include "platform/qt/LateRedraw.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>

#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

namespace browser {

namespace {

QColor rgb(std::uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The tree's own background, seen below the last row.
constexpr std::uint32_t kBackColor = 0xFFFFFF;

// Every row is exactly the configured height, whatever the font says.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(const BrowserTreeView* view)
        : QStyledItemDelegate(const_cast<BrowserTreeView*>(view)), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(view_->appearance().NodeHeight);
        return s;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        // No focus ring: a row is marked by selection alone.
        opt.state &= ~QStyle::State_HasFocus;
        // The row's selection background is already painted by the view.
        if (opt.state & QStyle::State_Selected) {
            opt.state &= ~QStyle::State_Selected;
            opt.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    const BrowserTreeView* view_;
};

}  // namespace

BrowserTreeView::BrowserTreeView(QWidget* parent) : QTreeView(parent) {
    setObjectName("MyTreeList");
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(true);
    setItemDelegate(new RowHeightDelegate(this));
    setMouseTracking(true);
    // A double click acts as the settings say; the window decides.
    setExpandsOnDoubleClick(false);
    // A name too long for its row keeps its end, where copies of one item
    // differ (the date a duplicate's name ends in) and the extension stands.
    setTextElideMode(Qt::ElideMiddle);
    applyAppearance(appearance_);
    // Rows come a moment after the folder is drawn open, from its listing:
    // a compositing window manager can drop the second paint's damage.
    new platform::LateRedraw(viewport());
}

namespace {
QModelIndexList selectedRowsOf(const QItemSelectionModel* m) {
    QModelIndexList rows = m ? m->selectedRows() : QModelIndexList();
    std::sort(rows.begin(), rows.end());
    return rows;
}
}  // namespace

void BrowserTreeView::keyPressEvent(QKeyEvent* event) {
    const QModelIndexList before = selectedRowsOf(selectionModel());
    const bool noRowYet = !currentIndex().isValid();
    keyboardMove_ = true;
    QTreeView::keyPressEvent(event);
    keyboardMove_ = false;
    const QModelIndexList after = selectedRowsOf(selectionModel());
    if (after != before) emit keyboardMove(currentIndex());
    // With no row yet (new roots), Right highlights the first, as Down does;
    // it also opens it, as Right does to a row it is on: one press, not two.
    const QModelIndex first = currentIndex();
    if (noRowYet && event->key() == Qt::Key_Right && first.isValid() && !isExpanded(first) &&
        model()->hasChildren(first))
        expand(first);
}

void BrowserTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint global = event->globalPos();
    // From the keyboard the menu opens at the current row, not the pointer.
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        global = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    event->accept();
    emit contextualMenu(global);
}

bool BrowserTreeView::onExpander(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || !model()->hasChildren(index)) return false;
    // The expander takes the indentation step just left of the row's text,
    // the place where the view itself toggles the row.
    const QRect row = visualRect(index);
    const int right = row.left();
    return viewportPos.x() < right && viewportPos.x() >= right - indentation();
}

void BrowserTreeView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (onExpander(p)) {
        // The highlighted row stays the current one: commands act on it.
        QTreeView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(p);
    // A press with Alt drags the row's path: it leaves the highlighted rows
    // as they were, so the commands still act on the rows the user sees.
    dragPress_ = index.isValid() && (event->modifiers() & Qt::AltModifier);
    clickDown_ = !dragPress_;
    inClick_ = true;
    if (index.isValid()) emit nodeMouseDown(index, p.x(), p.y(), event->modifiers());
    if (!dragPress_) QTreeView::mousePressEvent(event);
    emit AfterMouseDown(indexAt(p), p.x());
    inClick_ = false;
}

void BrowserTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragPress_) {
        dragPress_ = false;
        return;
    }
    // The view empties the selection at the release of a press on empty
    // space, and keeps one of several rows alone at the release on it.
    inClick_ = clickDown_;
    QTreeView::mouseReleaseEvent(event);
    inClick_ = false;
    clickDown_ = false;
}

namespace {
bool carriesFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) return true;
    return false;
}
}  // namespace

void BrowserTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesFiles(event->mimeData())) event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFiles(event->mimeData())) event->acceptProposedAction();
    else
        event->ignore();
}

void BrowserTreeView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!carriesFiles(data)) {
        event->ignore();
        return;
    }
    std::vector<std::string> paths;
    // An entry that is not a local file carries no item and is left out.
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) paths.push_back(QFile::encodeName(u.toLocalFile()).toStdString());
    event->acceptProposedAction();
    emit dropObject(indexAt(event->position().toPoint()), paths);
}

void BrowserTreeView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit mouseMove(p.x(), p.y());
    // A drag across rows selects them as it goes.
    inClick_ = clickDown_ && event->buttons() != Qt::NoButton;
    QTreeView::mouseMoveEvent(event);
    inClick_ = false;
}

void BrowserTreeView::applyAppearance(const TreeAppearance& a) {
    appearance_ = a;
    // "System" names the desktop's own font rather than a family.
    QFont f = a.TextFont == QLatin1String("System") ? QApplication::font() : QFont(a.TextFont);
    // Rows are the size plus 6 pixels high, so the size is in pixels too.
    if (a.TextSize > 0) f.setPixelSize(int(a.TextSize));
    setFont(f);
    QPalette p = palette();
    // Rows paint their own colours; below the last row the tree shows its
    // own white background.
    p.setColor(QPalette::Base, rgb(kBackColor));
    p.setColor(QPalette::AlternateBase, rgb(a.NodeOddColor));
    if (a.HasSelectionColor) {
        p.setColor(QPalette::Highlight, rgb(a.SelectionColor));
        p.setColor(QPalette::Inactive, QPalette::Highlight, rgb(a.SelectionColor));
    } else {
        p.setColor(QPalette::Highlight, QApplication::palette().color(QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
    }
    setPalette(p);
    setRootIsDecorated(true);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

QColor BrowserTreeView::rowColour(int visualRow) const {
    return rgb(visualRow % 2 ? appearance_.NodeOddColor : appearance_.NodeEvenColor);
}

void BrowserTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    QRect rowRect = option.rect;
    rowRect.setLeft(0);
    rowRect.setRight(viewport()->width());
    // Rows are all one height, so the row's place on screen tells its number
    // among the visible rows (the view sets its own alternate mark only
    // after this is called).
    const int height = std::max(1, option.rect.height());
    painter->fillRect(rowRect, rowColour((option.rect.top() + verticalOffset()) / height));
    if (selected) {
        QRect sel = rowRect;
        if (!appearance_.MacHighlightFullRow) sel.setLeft(visualRect(index).left());
        const QColor base = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        if (appearance_.QuartzShading) {
            QLinearGradient g(sel.topLeft(), sel.bottomLeft());
            g.setColorAt(0, base.lighter(125));
            g.setColorAt(1, base.darker(110));
            painter->fillRect(sel, g);
        } else {
            painter->fillRect(sel, base);
        }
    }
    QStyleOptionViewItem opt(option);
    opt.features &= ~QStyleOptionViewItem::Alternate;
    // The row's background and selection above are the whole of it: the
    // view would fill the item with its base colour, and the style would
    // paint its own (often shaded) highlight over a plain colour.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Highlight})
            opt.palette.setBrush(group, role, Qt::transparent);
    QTreeView::drawRow(painter, opt, index);
}

void BrowserTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const int indent = indentation();
    const int depth = [&] {
        int d = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++d;
        return d;
    }();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = palette().color(QPalette::Mid);
    // Lines join each node to its parent's column, as the classic tree drew them.
    if (appearance_.MacDrawTreeLines) {
        QPen pen(ink, 1, Qt::DotLine);
        painter->setPen(pen);
        const int midY = rect.center().y();
        int x = rect.left() + depth * indent + indent / 2;
        const bool last = index.row() + 1 >= model()->rowCount(index.parent());
        painter->drawLine(x, rect.top(), x, last ? midY : rect.bottom());
        painter->drawLine(x, midY, x + indent / 2, midY);
        QModelIndex a = index.parent();
        for (int d = depth - 1; d >= 0 && a.isValid(); --d, a = a.parent()) {
            if (a.row() + 1 < model()->rowCount(a.parent())) {
                const int ax = rect.left() + d * indent + indent / 2;
                painter->drawLine(ax, rect.top(), ax, rect.bottom());
            }
        }
    }
    if (model()->hasChildren(index)) {
        const int size = qMin(9, rect.height() - 4);
        const QPoint c(rect.left() + depth * indent + indent / 2, rect.center().y());
        const QRect box(c.x() - size / 2, c.y() - size / 2, size, size);
        const bool open = isExpanded(index);
        if (appearance_.MacExpanderStyle == 1) {
            painter->setPen(ink);
            painter->setBrush(palette().color(QPalette::Base));
            painter->drawRect(box);
            painter->setPen(palette().color(QPalette::Text));
            painter->drawLine(box.left() + 2, c.y(), box.right() - 2, c.y());
            if (!open) painter->drawLine(c.x(), box.top() + 2, c.x(), box.bottom() - 2);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::Text));
            QPolygon tri;
            if (open)
                tri << QPoint(box.left(), box.top() + 2) << QPoint(box.right(), box.top() + 2)
                    << QPoint(c.x(), box.bottom() - 1);
            else
                tri << QPoint(box.left() + 2, box.top()) << QPoint(box.left() + 2, box.bottom())
                    << QPoint(box.right() - 1, c.y());
            painter->drawPolygon(tri);
        }
    }
    painter->restore();
}

}  // namespace browser
