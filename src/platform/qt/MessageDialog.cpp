/*
 * Shows a MessageDialog's fields as a Qt message box and maps the button pressed back to an
 * Answer; confirmWithin builds one whose action button is Cancel, so that only the caller's
 * alternate button confirms.
 */
#include "platform/qt/MessageDialog.h"

#include "platform/qt/OpenDialogs.h"
#include "platform/qt/WindowDecorations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

bool MessageDialog::confirmWithin(QWidget* parent, const QString& go, const QString& message,
                                  const QString& explanation) {
    // Cancel is the action button, so it is the default and the escape button: Return and Escape
    // both refuse, and the answer is true only when `go` was clicked.
    MessageDialog sheet;
    sheet.ActionButtonCaption = "Cancel";
    sheet.alternateActionButtonVisible = true;
    sheet.alternateActionButtonCaption = go;
    sheet.Message = message;
    sheet.Explanation = explanation;
    return sheet.ShowModalWithin(parent) == Answer::Alternate;
}

MessageDialog::Answer MessageDialog::ShowModalWithin(QWidget* parent) const {
    QMessageBox box(parent);
    box.setObjectName("MessageDialog");
    box.setWindowTitle(QApplication::applicationName());
    // With a parent, only that window is blocked; without one, the whole program is.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // After the modality, which gives a message its own flags again. Closing
    // it is its Cancel (the escape button).
    WindowDecorations::apply(box, WindowDecorations::Kind::ClosableSheet);
    box.setIcon(QMessageBox::Warning);
    // A question names items: never markup, every character of a name shown.
    box.setTextFormat(Qt::PlainText);
    box.setText(Message);
    box.setInformativeText(Explanation);
    QPushButton* action = box.addButton(ActionButtonCaption, QMessageBox::RejectRole);
    action->setObjectName("ActionButton");
    QPushButton* alternate = nullptr;
    if (alternateActionButtonVisible) {
        alternate = box.addButton(alternateActionButtonCaption, QMessageBox::DestructiveRole);
        alternate->setObjectName("AlternateActionButton");
    }
    box.setDefaultButton(action);
    box.setEscapeButton(action);
    box.exec();
    // The box was hidden by its own loop, so the window under it gets the keyboard back here.
    giveKeyboardBack(&box, parent);
    if (alternate && box.clickedButton() == alternate) return Answer::Alternate;
    if (box.clickedButton() == action) return Answer::Action;
    // Reached only when neither button is recorded as the one clicked.
    return Answer::Cancelled;
}

}  // namespace platform
