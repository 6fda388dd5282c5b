#pragma once
// Where a window's table rows stand, first and every time after: the place
// each row's table gives it, moved or stretched as its flags say when its
// holder is resized, and grown where a label fits a text only known at run
// time, or whose font's line is taller than the table's row. It is the one writer of the rows' places, so a change to
// the table is what the window shows. ControlSet makes one for each table it builds; it lives as long as the window, as
// its child.
#include "platform/qt/ControlRow.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <span>
#include <vector>

class QWidget;

namespace platform {

class ControlPlacement : public QObject {
    Q_OBJECT
public:
    // `widgets` holds the built control of each row, in the rows' order. The
    // window's size and each holder's place now are the sizes the table was
    // drawn for.
    ControlPlacement(QWidget* window, std::span<const ControlRow> rows, const std::vector<QWidget*>& widgets);

    // Every row where its table, its holder's size and its fitted text put it.
    void place();
    // Sets the window's size (kept fixed if it was) and places the rows that
    // follow it. The size is the table's: what the fonts' lines added to the
    // window comes on top.
    void resizeWindow(QSize size);
    // Grows the rows flagged FitsText to the texts they hold now, and the
    // window with them; starts from the table each time, so it is run again
    // whenever such a text changes.
    void fitTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        int holder = kOnWindow;
        ControlPlace place;   // in the window's coordinates, as the table says
        ControlPlace origin;  // the holder's place as the table says, for coordinates inside it
        ControlKind kind = ControlKind::Label;
        ControlFlags flags;
        int reach = 0;
        int lines = 0;
        bool tabPage = false;
        // What the label's font needs beyond the table's height: taken from
        // the room around it (`rise` up, `taller` in all), or else pushing
        // what lies under it down (`lineHigher`).
        int rise = 0, taller = 0, lineHigher = 0;
        // What a label's text on one line needs beyond the table's width,
        // taken from the room beside it (`leftward` of it, `broader` in all).
        int leftward = 0, broader = 0;
        // What fitting the text added to the place; `down` is how far the
        // rows above that grew pushed it.
        int left = 0, wider = 0, higher = 0, down = 0;
        // A text shown cut short, and the whole of it.
        QString whole, cut;
    };

    QSize holderBase(int holder) const;
    QSize holderNow(int holder) const;
    // How far each row is pushed down by the rows above it in its holder
    // that grew, and how much each holder grows with them; the window's
    // growth is returned.
    int flowDown();
    // Gives each label the height its font's lines need (see there).
    void fitLines();
    void applySize(QSize size);

    QWidget* window_;
    QSize drawn_;          // the window's size the table was drawn for
    QSize windowBase_;     // that size with what fitting the texts added
    int linesHigher_ = 0;  // what the fonts' lines alone added to the window's height
    bool fixed_ = false;
    bool placing_ = false;
    std::vector<Row> rows_;
};

}  // namespace platform
