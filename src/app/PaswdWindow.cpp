#include "app/PaswdWindow.h"

#include "app/App.h"
#include "app/PasswordRecord.h"
#include "app/Pictures.h"
#include "app/Sounds.h"
#include "platform/qt/WindowDecorations.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {
PaswdWindow* g_window = nullptr;
}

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

    auto* pict = new QLabel(this);
    pict->setObjectName("MyPict");
    pict->setGeometry(20, 14, 158, 158);
    if (auto p = res::Lumeno()) pict->setPixmap(p->pixmap());

    auto* prompt = new QLabel("Vantorel need to control the access. Enter the your password and press [RETURN].", this);
    prompt->setObjectName("StaticText1");
    prompt->setGeometry(190, 14, 314, 57);
    prompt->setWordWrap(true);
    QFont f = prompt->font();
    f.setBold(true);
    prompt->setFont(f);
    QPalette pal = prompt->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
    prompt->setPalette(pal);

    PswdEdit = new QLineEdit(this);
    PswdEdit->setObjectName("PswdEdit");
    PswdEdit->setGeometry(190, 83, 302, 22);
    PswdEdit->setEchoMode(QLineEdit::Password);

    ExitBtn[0] = new QPushButton("Quit", this);
    ExitBtn[0]->setGeometry(190, 125, 80, 20);
    ExitBtn[0]->setAutoDefault(false);
    ExitBtn[1] = new QPushButton("OK", this);
    ExitBtn[1]->setGeometry(412, 125, 80, 20);
    ExitBtn[1]->setDefault(true);
    for (int i = 0; i < 2; ++i) {
        ExitBtn[i]->setObjectName(QString("ExitBtn%1").arg(i));
        connect(ExitBtn[i], &QPushButton::clicked, this, [this, i] { ExitBtn_Action(i); });
    }
    PswdEdit->setFocus();
}

void PaswdWindow::ExitBtn_Action(int index) {
    if (index == 1) {
        if (!theApp().passwordDamaged && PasswordRecord::verify(theApp().UserPwd, PswdEdit->text())) {
            hide();
            Validate = true;
        } else {
            if (auto s = res::Basso()) s->Play();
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
