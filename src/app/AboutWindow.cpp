#include "app/AboutWindow.h"

#include "app/App.h"
#include "app/Pictures.h"
#include "platform/qt/WindowDecorations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace app {

namespace {
AboutWindow* g_about = nullptr;

QLabel* text(QWidget* parent, const QString& s, QRect r, int size, bool bold, QColor colour,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* l = new QLabel(s, parent);
    l->setGeometry(r);
    // The layout is in pixels, so the texts are too: a point size grows with
    // the screen's resolution and would no longer fit its place.
    QFont f = l->font();
    f.setPixelSize(size);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setAlignment(align);
    return l;
}
}  // namespace

AboutWindow* AboutWindow::instance() {
    if (!g_about) g_about = new AboutWindow;
    return g_about;
}

AboutWindow::AboutWindow()
    : QDialog(nullptr, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Plain)) {
    setObjectName("AboutWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Vantorel");
    setFixedSize(539, 185);
    // Centred on the main screen, splash and About box alike; the window has
    // no frame, so its place is its content's.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    auto* pict = new QLabel(this);
    pict->setObjectName("MyPict");
    pict->setGeometry(20, 17, 128, 148);
    if (auto p = res::KWM()) pict->setPixmap(p->pixmap());

    text(this, "Vantorel", {160, 22, 163, 33}, 18, true, Qt::black)->setObjectName("StaticText1");
    Version = text(this, "XXXXX", {335, 30, 190, 20}, 14, true, QColor(0, 0, 255));
    Version->setObjectName("Version");
    text(this, QString::fromUtf8("\u00a9 Vantorel developers"), {160, 129, 203, 12}, 9, false, Qt::black)
        ->setObjectName("StaticText3");
    auto* placard = new QFrame(this);
    placard->setObjectName("Placard1");
    placard->setFrameShape(QFrame::StyledPanel);
    placard->setGeometry(160, 53, 359, 71);
    auto* desc = text(this,
                      "Freeware disk utility. How to manipulate files and folders easily : properties, "
                      "authorizations, hidden files, locked files, hexadecimal viewer…",
                      {170, 61, 342, 57}, 14, false, Qt::black);
    desc->setObjectName("StaticText2");
    desc->setWordWrap(true);
    auto* logo = new QLabel(this);
    logo->setObjectName("ForgemarkLogo");
    logo->setGeometry(454, 129, 16, 16);
    if (auto p = res::Forgemark()) logo->setPixmap(p->pixmap());
    text(this, "Made with", {394, 131, 56, 12}, 9, false, Qt::black, Qt::AlignRight | Qt::AlignTop)
        ->setObjectName("StaticText4");
    text(this, "Forgewright", {473, 131, 62, 12}, 9, false, Qt::black)->setObjectName("StaticText5");

    MyTimer = new QTimer(this);
    MyTimer->setObjectName("MyTimer");
    MyTimer->setInterval(1000);
    connect(MyTimer, &QTimer::timeout, this, &AboutWindow::MyTimer_Action);
    MyTimer->start();
    Event_Open();
}

AboutWindow::~AboutWindow() {
    if (g_about == this) g_about = nullptr;
}

void AboutWindow::Event_Open() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    TheTime = 5;
    Version->setText(QString::fromStdString(App::ShortVersion()) + " * " +
                     QLocale().toString(exe.lastModified().date(), QLocale::ShortFormat));
}

void AboutWindow::closeAndStop() {
    MyTimer->stop();
    close();
}

void AboutWindow::MyTimer_Action() {
    --TheTime;
    if (TheTime == 0) closeAndStop();
}

bool AboutWindow::Event_MouseDown(int, int) {
    closeAndStop();
    return false;
}

bool AboutWindow::Event_KeyDown(const QString&) {
    closeAndStop();
    return false;
}

void AboutWindow::mousePressEvent(QMouseEvent* e) { Event_MouseDown(int(e->position().x()), int(e->position().y())); }

void AboutWindow::keyPressEvent(QKeyEvent* e) { Event_KeyDown(e->text()); }

}  // namespace app
