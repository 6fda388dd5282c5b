/*
 * The About box and start splash as one frameless window of fixed size, kept as a single live
 * instance through a file-level pointer. The constructor centres it, builds its labels and
 * pictures from the control table, fills in the version label and starts a one-second timer. Each
 * tick counts TheTime down from five and closes the window at zero, and a mouse press or key press
 * closes it at once. Closing deletes the window, and its destructor clears the pointer, so the
 * next instance() builds a fresh one.
 */
#include "app/AboutWindow.h"

#include "app/Pictures.h"
#include "app/ProgramVersion.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/WindowDecorations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace app {

namespace {

// Set by instance() and cleared by the destructor. Nothing here deletes it, since WA_DeleteOnClose
// frees the window when it closes.
AboutWindow* g_about = nullptr;

// The box's controls in the order they are created. The layout is in
// pixels, so the texts are too: a point size grows with the screen's
// resolution and would no longer fit its place.
namespace layout {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

// Each id names a row of kControls and is the key ControlSet::get looks a control up by, so the
// ids follow the rows one for one. The static_assert below checks the table's order when the code
// is compiled.
enum Id : int {
    MyPict,
    StaticText1,
    Version,
    StaticText3,
    Placard1,
    StaticText2,
    ForgemarkLogo,
    StaticText4,
    StaticText5,
};

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr platform::ControlFont kName{.pixels = 18, .bold = true, .ink = kBlack};
constexpr platform::ControlFont kVersion{.pixels = 14, .bold = true, .ink = qRgb(0, 0, 255)};
constexpr platform::ControlFont kText{.pixels = 14, .ink = kBlack};
constexpr platform::ControlFont kSmall{.pixels = 9, .ink = kBlack};
constexpr Qt::Alignment kTop = Qt::AlignLeft | Qt::AlignTop;

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {MyPict, Picture, "MyPict", kOnWindow, {20, 17, 128, 148}},
    {StaticText1, Label, "StaticText1", kOnWindow, {160, 22, 163, 33}, "Vantorel", {}, kName, {}, kTop},
    {Version, Label, "Version", kOnWindow, {335, 30, 190, 20}, "XXXXX", {}, kVersion, {}, kTop},
    {StaticText3, Label, "StaticText3", kOnWindow, {160, 129, 203, 12}, "\u00a9 Vantorel developers", {}, kSmall, {},
     kTop},
    {Placard1, Placard, "Placard1", kOnWindow, {160, 53, 359, 71}},
    // On the window, over the placard, as it always stood.
    {StaticText2, Label, "StaticText2", kOnWindow, {170, 61, 342, 57},
     "Freeware disk utility. How to manipulate files and folders easily : properties, authorizations, hidden "
     "files, locked files, hexadecimal viewer\u2026", {}, kText, WordWrap, kTop},
    {ForgemarkLogo, Picture, "ForgemarkLogo", kOnWindow, {454, 129, 16, 16}},
    {StaticText4, Label, "StaticText4", kOnWindow, {394, 131, 56, 12}, "Made with", {}, kSmall, {},
     Qt::AlignRight | Qt::AlignTop},
    {StaticText5, Label, "StaticText5", kOnWindow, {473, 131, 62, 12}, "Forgewright", {}, kSmall, {}, kTop},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace layout

}  // namespace

AboutWindow* AboutWindow::instance() {
    if (!g_about) g_about = new AboutWindow;
    return g_about;
}

AboutWindow::AboutWindow()
    : QDialog(nullptr, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Plain)) {
    setObjectName("AboutWindow");
    // Closing destroys the object, so after any close instance() has to build a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Vantorel");
    setFixedSize(539, 185);
    // Centred on the main screen, splash and About box alike; the window has
    // no frame, so its place is its content's.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The window takes integer halves of the spare room. On a 1920×1080 screen at the origin
        // it lands at (690, 447).
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    const platform::ControlSet c = platform::ControlSet::build(this, layout::kControls);
    if (auto p = res::KWM()) c.get<QLabel>(layout::MyPict)->setPixmap(p->pixmap());
    if (auto p = res::Forgemark()) c.get<QLabel>(layout::ForgemarkLogo)->setPixmap(p->pixmap());
    // Kept for Event_Open, which replaces the table's placeholder text "XXXXX".
    Version = c.get<QLabel>(layout::Version);

    // Parented to the window, so the timer goes when the window does. It is started here, during
    // construction.
    MyTimer = new QTimer(this);
    MyTimer->setObjectName("MyTimer");
    MyTimer->setInterval(1000);
    connect(MyTimer, &QTimer::timeout, this, &AboutWindow::MyTimer_Action);
    MyTimer->start();
    Event_Open();
}

AboutWindow::~AboutWindow() {
    // Only the registered instance clears the pointer.
    if (g_about == this) g_about = nullptr;
}

void AboutWindow::Event_Open() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // Five one-second ticks before MyTimer_Action closes the window.
    TheTime = 5;
    // Shows the short program version, then " * ", then the date the executable was last modified,
    // in the locale's short date format.
    Version->setText(QString::fromStdString(ProgramVersion::shortText()) + " * " +
                     QLocale().toString(exe.lastModified().date(), QLocale::ShortFormat));
}

void AboutWindow::closeAndStop() {
    // Stopped before closing, so no further tick reaches the window between close() and its
    // deletion.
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

// The coordinates are truncated to int and then ignored, so a press anywhere in the window closes
// it.
void AboutWindow::mousePressEvent(QMouseEvent* e) { Event_MouseDown(int(e->position().x()), int(e->position().y())); }

void AboutWindow::keyPressEvent(QKeyEvent* e) { Event_KeyDown(e->text()); }

}  // namespace app
