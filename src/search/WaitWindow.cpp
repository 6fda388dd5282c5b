#include "search/WaitWindow.h"

#include "app/Pictures.h"
#include "platform/qt/WindowDecorations.h"
#include "platform/system/CountText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

namespace search {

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
    : QDialog(parent, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::ClosableSheet)) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::ClosableSheet);
    setObjectName("WaitWindow");
    setWindowTitle("Vantorel");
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
    if (auto p = app::res::Clock()) MyPict->setPixmap(p->pixmap());

    // Below the text, where the window had room to spare: a search of a
    // whole disk can take minutes, and the person must see it advance and
    // know how to end it.
    progressText = new QLabel(this);
    progressText->setObjectName("ProgressText");
    progressText->setGeometry(20, 58, 252, 16);
    stopText = new QLabel("Escape or the close box stops the search.", this);
    stopText->setObjectName("StopText");
    stopText->setGeometry(20, 76, 252, 14);
    QFont small = stopText->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    stopText->setFont(small);
    stopText->setForegroundRole(QPalette::PlaceholderText);
}

void WaitWindow::showProgress(std::uint64_t examined, std::uint64_t found) {
    if (stopRequested_) return;
    progressText->setText(QString::fromStdString(platform::itemCount(examined) + " examined, " +
                                                 platform::groupedCount(found) + " found"));
}

void WaitWindow::requestStop() {
    if (stopRequested_) return;
    stopRequested_ = true;
    progressText->setText("Stopping…");
    emit stopRequested();
}

void WaitWindow::closeEvent(QCloseEvent* e) {
    if (g_closing) return;
    // The close box stops the search; the window goes when the search has.
    e->ignore();
    requestStop();
}

void WaitWindow::reject() { requestStop(); }

void WaitWindow::Close() {
    if (g_wait == this) g_wait = nullptr;
    g_closing = true;
    hide();
    g_closing = false;
    deleteLater();
}

}  // namespace search
