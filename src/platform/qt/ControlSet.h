#pragma once
// The controls a window built from its control table (ControlRow.h), by the
// rows' ids. Building creates each row's control in table order, names it,
// places it inside what holds it, gives it its text, rows, font, alignment
// and first state; signals and behaviour are the window's to wire.
#include "platform/qt/ControlRow.h"

#include <QWidget>

#include <functional>
#include <span>
#include <vector>

namespace platform {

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

private:
    std::vector<QWidget*> widgets_;
};

}  // namespace platform
