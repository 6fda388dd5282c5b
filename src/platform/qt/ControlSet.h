#pragma once
// The controls a window built from its control table (ControlRow.h), by the
// rows' ids. Building creates each row's control in table order, names it,
// gives it its text, rows, font, ink, alignment and first state, and places
// it inside what holds it; signals and behaviour are the window's to wire.
// The places stay the table's business afterwards (ControlPlacement): the
// window never moves a row itself, it resizes through resizeWindow and has
// fitted texts fitted again through fitTexts.
#include "platform/qt/ControlRow.h"

#include <QWidget>

#include <functional>
#include <span>
#include <vector>

namespace platform {

class ControlPlacement;

class ControlSet {
public:
    // Makes the control of an Own row inside `parent`; the builder then
    // names, places and sets it up like any other row.
    using OwnMaker = std::function<QWidget*(const ControlRow& row, QWidget* parent)>;

    static ControlSet build(QWidget* window, std::span<const ControlRow> rows, const OwnMaker& makeOwn = {});

    QWidget* at(int id) const { return widgets_.at(std::size_t(id)); }

    // The control of row `id` as the class its kind makes.
    template <class T>
    T* get(int id) const {
        T* w = dynamic_cast<T*>(at(id));
        Q_ASSERT_X(w, "ControlSet::get", "the row's control is of another class");
        return w;
    }

    // Grows the rows flagged FitsText to the texts they hold now, and the
    // window with them (ControlPlacement::fitTexts).
    void fitTexts() const;
    // Gives the window a new size and places the rows that follow it.
    void resizeWindow(QSize size) const;

private:
    std::vector<QWidget*> widgets_;
    ControlPlacement* placement_ = nullptr;  // the window's child
};

}  // namespace platform
