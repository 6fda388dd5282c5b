#pragma once
// One of the 16 row fields. Its keys go through the view's key filter first;
// in the number modes nothing reaches it by paste or drop either, so a
// field only ever holds the mode's digits.
#include <QLineEdit>

namespace hexview {

class HexaPresenter;

class HexEdit : public QLineEdit {
    Q_OBJECT
public:
    HexEdit(int index, HexaPresenter* view, QWidget* parent = nullptr);
    int Index() const { return index_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool takesCharactersOnly() const;
    int index_;
    HexaPresenter* presenter_;
};

}  // namespace hexview
