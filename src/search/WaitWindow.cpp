#include "search/WaitWindow.h"

#include "app/Pictures.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

namespace {
QPointer<WaitWindow> g_wait;
bool g_closing = false;
}  // namespace

WaitWindow* WaitWindow::instance(QWidget* parent) {
    if (!g_wait) g_wait = new WaitWindow(parent);
    return g_wait;
}

WaitWindow* WaitWindow::existing() { return g_wait; }

WaitWindow::WaitWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("WaitWindow");
    setWindowTitle("Untitled");
    setFixedSize(368, 98);
    setWindowModality(Qt::ApplicationModal);

    StaticText1 = new QLabel("Searching… Please wait.", this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(20, 37, 252, 18);
    StaticText1->setWordWrap(true);
    QFont f = StaticText1->font();
    f.setBold(true);
    StaticText1->setFont(f);

    MyPict = new QLabel(this);
    MyPict->setObjectName("MyPict");
    MyPict->setGeometry(284, 14, 64, 64);
    if (auto p = res::Clock()) MyPict->setPixmap(p->Pixmap());
}

void WaitWindow::closeEvent(QCloseEvent* e) {
    if (!g_closing) e->ignore();
}

void WaitWindow::Close() {
    if (g_wait == this) g_wait = nullptr;
    g_closing = true;
    hide();
    g_closing = false;
    deleteLater();
}
