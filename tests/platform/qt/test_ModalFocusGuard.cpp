// Which windows a modal window keeps the input from, as the keyboard is
// handed to it when the user clicks one of them.
#include "platform/qt/ModalFocusGuard.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QMainWindow>

using platform::ModalFocusGuard;

namespace {

TEST(ModalFocusGuard, AModalWindowBlocksTheWindowsItStandsOverOrAllButItsOwn) {
    QMainWindow main;
    // Tool window parented to main, so the sheet cases expect it blocked along with main.
    QWidget panel(&main, Qt::Tool);
    QMainWindow other;
    // sheet hangs from main and overSheet from sheet, a chain of three; password has no parent at
    // all.
    QDialog sheet(&main);
    QDialog overSheet(&sheet);
    QDialog password;
    struct Case {
        const char* what;
        QDialog* modal;
        Qt::WindowModality modality;
        const QWidget* window;
        bool blocked;
    };
    const Case cases[] = {
        {"a sheet blocks its main window", &sheet, Qt::WindowModal, &main, true},
        {"and the panel that goes with it", &sheet, Qt::WindowModal, &panel, true},
        {"but no window apart", &sheet, Qt::WindowModal, &other, false},
        {"nor itself", &sheet, Qt::WindowModal, &sheet, false},
        {"nor the message over it", &sheet, Qt::WindowModal, &overSheet, false},
        {"a message over the sheet blocks the sheet", &overSheet, Qt::WindowModal, &sheet, true},
        {"and the main window under both", &overSheet, Qt::WindowModal, &main, true},
        {"a window modal to the program blocks every other", &password, Qt::ApplicationModal, &other, true},
        {"but not itself", &password, Qt::ApplicationModal, &password, false},
        {"a sheet modal to the program spares its message", &sheet, Qt::ApplicationModal, &overSheet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share these dialogs and run in order, so each case sets its own modality first;
        // the last case turns sheet application modal after earlier cases used it window modal.
        c.modal->setWindowModality(c.modality);
        // The modal dialog is the first argument and the window asked about is the second.
        EXPECT_EQ(ModalFocusGuard::blocks(*c.modal, *c.window), c.blocked);
    }
}

}  // namespace
