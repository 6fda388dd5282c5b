// The tree as it shows on screen: the row colours, the background below the
// rows, and which presses count as presses on a row.
#include "browser/BrowserTreeView.h"
#include "browser/TreeModel.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using browser::BrowserTreeView;
using browser::NodePicture;
using browser::TreeAppearance;
using browser::TreeModel;
using browser::TreeNode;

namespace {

class TreeView : public ::testing::Test {
protected:
    void SetUp() override {
        view.setModel(&model);
        for (const char* name : {"a", "b", "c"})
            model.AppendNode(
                TreeNode::make(name, NodePicture::Folder, true, platform::FolderItem(std::string("/") + name)));
        TreeAppearance a;
        a.NodeEvenColor = 0xFF0000;
        a.NodeOddColor = 0x00FF00;
        view.applyAppearance(a);
        view.resize(240, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // A pixel near the right edge, where no text or picture is drawn.
    QColor pixelOfRow(const QImage& shot, int row) const {
        const QRect r = view.visualRect(model.index(row, 0));
        return shot.pixelColor(view.viewport()->width() - 4, r.center().y());
    }

    TreeModel model;
    BrowserTreeView view;
};

TEST_F(TreeView, RowsAlternateTheirColoursAndTheRestStaysWhite) {
    for (int scrolled : {0, 1}) {
        SCOPED_TRACE(scrolled ? "scrolled by a row" : "at the top");
        if (scrolled) {
            // Rows enough to scroll, so the first row on screen is row 1.
            for (int i = 0; i < 40; ++i)
                model.AppendNode(TreeNode::make("x", NodePicture::Document, false, platform::FolderItem("/x")));
            view.scrollTo(model.index(0, 0), QAbstractItemView::PositionAtTop);
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 1);
            QApplication::processEvents();
        }
        const QImage shot = view.viewport()->grab().toImage();
        const int first = view.indexAt(QPoint(5, 2)).row();
        ASSERT_EQ(first, scrolled);
        for (int row = first; row < first + 3; ++row)
            EXPECT_EQ(pixelOfRow(shot, row), row % 2 ? QColor(0, 255, 0) : QColor(255, 0, 0)) << "row " << row;
        if (!scrolled) {
            const int below = view.visualRect(model.index(2, 0)).bottom() + 10;
            ASSERT_LT(below, view.viewport()->height());
            EXPECT_EQ(shot.pixelColor(view.viewport()->width() - 4, below), QColor(Qt::white));
        }
    }
}

TEST_F(TreeView, APressOnAnExpanderIsNoPressOnTheRow) {
    QSignalSpy downs(&view, &BrowserTreeView::nodeMouseDown);
    QSignalSpy afters(&view, &BrowserTreeView::AfterMouseDown);
    const QRect row = view.visualRect(model.index(1, 0));
    const QPoint arrow(row.left() - view.indentation() / 2, row.center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
    EXPECT_TRUE(view.isExpanded(model.index(1, 0)));
    EXPECT_EQ(downs.count(), 0);
    EXPECT_EQ(afters.count(), 0);
    EXPECT_FALSE(view.selectionModel()->hasSelection());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(afters.count(), 1);
}

// A copy's name ends in the day and the moment it was made: cut at its end
// to fit the row, copies of one long name looked alike.
TEST_F(TreeView, LongNamesThatDifferOnlyAtTheirEndShowApart) {
    TreeAppearance a = view.appearance();
    a.NodeOddColor = a.NodeEvenColor;  // rows told apart by their text alone
    view.applyAppearance(a);
    const std::string name = "Quarterly accounts of the northern region office, final version";
    for (const char* copy : {"_349-1187234.txt", "_349-1190117.txt"})
        model.AppendNode(TreeNode::make(QString::fromStdString(name + copy), NodePicture::Document, false,
                                        platform::FolderItem("/" + name + copy)));
    QApplication::processEvents();
    const QImage shot = view.viewport()->grab().toImage();
    const auto textOf = [&](int row) {
        QRect r = view.visualRect(model.index(row, 0));
        r.setRight(view.viewport()->width() - 1);
        return shot.copy(r);
    };
    ASSERT_GT(view.fontMetrics().horizontalAdvance(QString::fromStdString(name)), view.viewport()->width())
        << "longer than its row";
    EXPECT_TRUE(textOf(3) != textOf(4)) << "the two rows draw alike";
}

}  // namespace
