#pragma once
// The modal "Infos" window with the current item's Unix details.
#include <QDialog>

#include "panels/PanelHost.h"

class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace platform {
class HeldItem;
}

namespace info {

class MoreWindow : public QDialog {
    Q_OBJECT
public:
    // Builds the window and opens it (its Open runs): it shows the host's
    // current item, through `shown` when that holds it. It destroys itself
    // when it closes.
    explicit MoreWindow(panels::PanelHost host, const platform::HeldItem* shown = nullptr, QWidget* parent = nullptr);

    void Event_Open();
    void ExitBtn_Action();

    QPushButton* ExitBtn = nullptr;
    QPlainTextEdit* InfoEdit = nullptr;
    QLabel* StaticText1 = nullptr;

private:
    panels::PanelHost host_;
    const platform::HeldItem* shown_ = nullptr;  // only while it opens
};

}  // namespace info
