/*
 * Builds one modal password window from a table of controls and ends it only through its two
 * buttons. OK checks the typed text against the record given by expect, and Quit refuses. Both
 * hide the window and leave the answer in Validate.
 */
#include "app/PaswdWindow.h"

#include "app/PasswordRecord.h"
#include "app/Pictures.h"
#include "app/Sounds.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/WindowDecorations.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

// The single window. instance creates it on first use; destroy deletes it and resets the pointer,
// so the next instance builds a new one.
PaswdWindow* g_window = nullptr;

// The window's controls in the order they are created.
namespace layout {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

// The values index kControls. ExitBtn1 must follow ExitBtn0 directly, because the button loop
// reaches it as ExitBtn0 + 1.
enum Id : int { MyPict, StaticText1, PswdEdit, ExitBtn0, ExitBtn1 };

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {MyPict, Picture, "MyPict", kOnWindow, {20, 14, 158, 158}},
    {StaticText1, Label, "StaticText1", kOnWindow, {190, 14, 314, 57},
     "Vantorel need to control the access. Enter the your password and press [RETURN].", {},
     {.bold = true, .ink = qRgb(255, 0, 0)}, WordWrap},
    {PswdEdit, PasswordField, "PswdEdit", kOnWindow, {190, 83, 302, 22}},
    // Return presses OK whichever control has the focus.
    {ExitBtn0, PushButton, "ExitBtn0", kOnWindow, {190, 125, 80, 20}, "Quit", {}, {}, NotAutoDefault},
    {ExitBtn1, PushButton, "ExitBtn1", kOnWindow, {412, 125, 80, 20}, "OK", {}, {}, DefaultButton},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace layout

}  // namespace

PaswdWindow* PaswdWindow::instance() {
    if (!g_window) g_window = new PaswdWindow;
    return g_window;
}

void PaswdWindow::destroy() {
    delete g_window;
    g_window = nullptr;
}

PaswdWindow::PaswdWindow()
    : QDialog(nullptr, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Sheet)) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Sheet);
    setObjectName("PaswdWindow");
    setWindowTitle("Identity Control");
    setFixedSize(524, 192);
    setModal(true);

    const platform::ControlSet c = platform::ControlSet::build(this, layout::kControls);
    // The picture is set only when Lumeno loads; otherwise the label stays empty.
    if (auto p = res::Lumeno()) c.get<QLabel>(layout::MyPict)->setPixmap(p->pixmap());
    PswdEdit = c.get<QLineEdit>(layout::PswdEdit);
    for (int i = 0; i < 2; ++i) {
        ExitBtn[i] = c.get<QPushButton>(layout::ExitBtn0 + i);
        // i is captured by value, so button 0 (Quit) calls ExitBtn_Action(0) and button 1 (OK)
        // calls ExitBtn_Action(1).
        connect(ExitBtn[i], &QPushButton::clicked, this, [this, i] { ExitBtn_Action(i); });
    }
    PswdEdit->setFocus();
}

void PaswdWindow::ExitBtn_Action(int index) {
    if (index == 1) {
        // With no record, as after a damaged file, the check is skipped and every text is refused.
        if (record_ && PasswordRecord::verify(*record_, PswdEdit->text())) {
            hide();
            Validate = true;
        } else {
            if (auto s = res::Basso()) s->Play();
            // A refused text leaves the window open with an empty field for another try.
            PswdEdit->clear();
        }
        return;
    }
    hide();
    Validate = false;
}

// Neither Escape nor the window manager's close may dismiss the window:
// only its two buttons end it.
void PaswdWindow::reject() {}

void PaswdWindow::closeEvent(QCloseEvent* e) { e->ignore(); }

}  // namespace app
