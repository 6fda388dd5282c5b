#include "search/WaitWindow.h"

#include "app/Pictures.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/WindowDecorations.h"
#include "platform/system/CountText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

namespace search {

namespace {

QPointer<WaitWindow> g_wait;
bool g_closing = false;

// The window's controls in the order they are created. Below the text,
// where the window had room to spare, the counts and how to stop: a search
// of a whole disk can take minutes, and the person must see it advance and
// know how to end it.
namespace layout {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

enum Id : int { StaticText1, MyPict, ProgressText, StopText };

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {StaticText1, Label, "StaticText1", kOnWindow, {20, 37, 252, 18}, "Searching\u2026 Please wait.", {},
     {.bold = true}, WordWrap},
    {MyPict, Picture, "MyPict", kOnWindow, {284, 14, 64, 64}},
    {ProgressText, Label, "ProgressText", kOnWindow, {20, 58, 252, 16}},
    {StopText, Label, "StopText", kOnWindow, {20, 76, 252, 14}, "Escape or the close box stops the search.", {},
     {.scale = 0.85}, Faint},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace layout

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

    const platform::ControlSet c = platform::ControlSet::build(this, layout::kControls);
    StaticText1 = c.get<QLabel>(layout::StaticText1);
    MyPict = c.get<QLabel>(layout::MyPict);
    if (auto p = app::res::Clock()) MyPict->setPixmap(p->pixmap());
    progressText = c.get<QLabel>(layout::ProgressText);
    stopText = c.get<QLabel>(layout::StopText);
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
