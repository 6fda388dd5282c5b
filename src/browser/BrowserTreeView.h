#pragma once
// The tree control of the main window: a QTreeView that draws its rows,
// lines, expanders and selection as the settings ask.
#include "browser/TreeAppearance.h"

#include <QTreeView>

#include <string>
#include <vector>

namespace browser {

class BrowserTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit BrowserTreeView(QWidget* parent = nullptr);

    void applyAppearance(const TreeAppearance& a);
    const TreeAppearance& appearance() const { return appearance_; }

    // The colour a row's background is painted with (rows counted from 0).
    QColor rowColour(int visualRow) const;
    // Whether a point of the viewport falls on a row's expander.
    bool onExpander(const QPoint& viewportPos) const;

signals:
    // The pointer's position in the view's viewport, as it moves.
    void mouseMove(int x, int y);
    // A press on a row, before the view acts on it. A press on an expander
    // only opens or closes the folder: it is no press on the row.
    void nodeMouseDown(const QModelIndex& index, int x, int y, Qt::KeyboardModifiers modifiers);
    // After the view has handled a press, on a row or on empty space
    // (then the index is invalid); never after a press on an expander.
    void AfterMouseDown(const QModelIndex& index, int x);
    // Files or folders dropped from outside, by their paths (bytes), in the
    // drag's order; the index is the row under the drop point, if any.
    void dropObject(const QModelIndex& index, const std::vector<std::string>& paths);
    // The contextual menu asked for (right button or the menu key), at this
    // point of the screen.
    void contextualMenu(const QPoint& globalPos);
    // A key moved the selection; the index is the new current row.
    void keyboardMove(const QModelIndex& current);

public:
    // True while a key press is moving the selection, so a change of
    // selection can be told from one a press made.
    bool inKeyboardMove() const { return keyboardMove_; }
    // True while the view handles the press, moves and release of a click
    // on a row or on empty space (not on an expander), so a change of
    // selection the click makes after its press is told as the click's.
    bool inClick() const { return inClick_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    TreeAppearance appearance_;
    bool keyboardMove_ = false;
    bool inClick_ = false;
    // A click began with a press the view reported, and has not been released.
    bool clickDown_ = false;
    // The press was one with Alt on a row, a drag of its path.
    bool dragPress_ = false;
};

}  // namespace browser
