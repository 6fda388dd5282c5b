#include "platform/qt/MessageDialog.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform {

MessageDialog::Answer MessageDialog::ShowModalWithin(QWidget* parent) const {
    QMessageBox box(parent);
    box.setObjectName("MessageDialog");
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(Message);
    box.setInformativeText(Explanation);
    QPushButton* action = box.addButton(ActionButtonCaption, QMessageBox::RejectRole);
    action->setObjectName("ActionButton");
    QPushButton* alternate = nullptr;
    if (AlternateActionButtonVisible) {
        alternate = box.addButton(AlternateActionButtonCaption, QMessageBox::DestructiveRole);
        alternate->setObjectName("AlternateActionButton");
    }
    box.setDefaultButton(action);
    box.setEscapeButton(action);
    box.exec();
    if (alternate && box.clickedButton() == alternate) return Answer::Alternate;
    if (box.clickedButton() == action) return Answer::Action;
    return Answer::Cancelled;
}

} // namespace platform
