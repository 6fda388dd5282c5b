#include "platform/qt/OpenDialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

struct KeyboardCase {
    const char* name;
    // Hidden by its own event loop (a message box's exec()), the program
    // only told afterwards; else hidden by the program.
    bool ownLoopHidIt;
    // Whether the window system has told the program that the dialog took
    // the keyboard before the dialog goes away.
    bool dialogActivationSeen;
    // Whether the user went to another window of the program meanwhile.
    bool userWentElsewhere;
    bool windowTakesTheKeyboardBack;
};

void PrintTo(const KeyboardCase& c, std::ostream* os) { *os << c.name; }

class DialogKeyboard : public ::testing::TestWithParam<KeyboardCase> {};

// A progress dialog can be shown and dismissed within one turn of the event
// loop, before the window system's word that it took the keyboard has
// arrived. That word, arriving late for a dialog already gone, must not
// leave the program with no window holding the keys.
TEST_P(DialogKeyboard, AHiddenDialogLeavesTheKeyboardWhereTheUserExpectsIt) {
    const KeyboardCase& c = GetParam();
    QWidget window;
    window.setObjectName("window");
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget other;
    other.setObjectName("other");
    auto* dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    if (c.dialogActivationSeen) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == dialog->windowHandle(); }));
    }
    if (c.userWentElsewhere) {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    if (c.ownLoopHidIt) {
        dialog->hide();
        platform::giveKeyboardBack(dialog, &window);
    } else {
        platform::hideGivingKeyboardBack(dialog, &window);
    }
    dialog->deleteLater();
    QWidget* expected = c.windowTakesTheKeyboardBack ? &window : &other;
    // Every late word of the window system is taken in before looking.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == expected; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeWindow(), expected)
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogKeyboard,
    ::testing::Values(KeyboardCase{"ActivatedThenHidden", false, true, false, true},
                      KeyboardCase{"HiddenBeforeItsActivationArrived", false, false, false, true},
                      KeyboardCase{"UserWentToAnotherWindow", false, true, true, false},
                      KeyboardCase{"ItsLoopEndedAfterItsActivation", true, true, false, true},
                      KeyboardCase{"ItsLoopEndedBeforeItsActivationArrived", true, false, false, true},
                      KeyboardCase{"ItsLoopEndedWhileTheUserWasElsewhere", true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
