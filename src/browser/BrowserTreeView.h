#pragma once
// The tree control of the main window: a QTreeView that draws its rows,
// lines, expanders and selection as the settings ask.
#include "browser/TreeAppearance.h"

#include <QTreeView>

class BrowserTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit BrowserTreeView(QWidget* parent = nullptr);

    void applyAppearance(const TreeAppearance& a);
    const TreeAppearance& appearance() const { return appearance_; }

    // The colour a row's background is painted with (rows counted from 0).
    QColor rowColour(int visualRow) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    TreeAppearance appearance_;
};
