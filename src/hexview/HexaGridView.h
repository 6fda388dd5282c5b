#pragma once
// One of the view's three grids (addresses, bytes in hexadecimal, bytes as
// characters). It holds no cells: it paints the rows in sight from the
// shared HexaPresenter, so the three grids can never disagree on the selected row
// or the scroll position, and a file of any length paints at once.
#include <QAbstractScrollArea>

#include <cstdint>

namespace hexview {

class HexaPresenter;

class HexaGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Kind { Address, Bytes, Text };
    static constexpr int kRowHeight = 14;
    // The scroll bar's range is an int: past this many rows it moves in
    // proportion, while keys and the wheel still step row by row.
    static constexpr int kMaxScrollRange = 1 << 30;

    HexaGridView(Kind kind, HexaPresenter* view, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    // The row under a point of the viewport; 0 below the last row.
    std::int64_t rowAt(int y) const;
    // The text a cell shows (columns from 1), as painted.
    QString cellText(std::int64_t row, int column) const;
    int columns() const { return kind_ == Kind::Address ? 1 : 16; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void syncFromView();
    void scrollBarMoved(int value);

    Kind kind_;
    HexaPresenter* presenter_;
    bool syncing_ = false;
    int wheelRemainder_ = 0;
};

}  // namespace hexview
