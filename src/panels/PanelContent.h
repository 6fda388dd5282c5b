#pragma once
// What a companion panel shows, as its drawer and its floating window frame
// it: the panel's controls and behaviour, whichever frame holds them. A
// frame opens it, hands it the items the main window shows and tells it
// when it closes; the content says what it is called and where it stands.
#include "panels/PanelLook.h"

#include <QWidget>

namespace platform {
class HeldItem;
}

namespace panels {

class PanelContent : public QWidget {
    Q_OBJECT
public:
    PanelContent(PanelLook look, QWidget* parent);

    const PanelLook& look() const { return look_; }

    // What the content reads once as its panel opens, before its first item
    // shows.
    virtual void opening() {}
    // Shows `item` (see CompanionPanel::showItem).
    virtual void showItem(const platform::HeldItem& item) = 0;
    // Empties the content.
    virtual void clear() = 0;
    // Its panel closed: nothing it shows may answer or be held any longer,
    // though the widgets go only when the event loop turns again.
    virtual void closing() {}
    // Where the keys typed go as its own window opens: the field the user
    // types in first. Nothing leaves it to the order of the controls.
    virtual QWidget* firstField() const { return nullptr; }

signals:
    // The content's width changed with what it shows; its frame follows.
    void widthChanged(int width);

private:
    PanelLook look_;
};

}  // namespace panels
