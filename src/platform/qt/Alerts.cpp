#include "platform/qt/Alerts.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/qt/WindowDecorations.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

class DesktopAlerts final : public Alerts {
public:
    void beep() override { QApplication::beep(); }
    void msgBox(const QString& text, QWidget* over) override {
        QWidget* owner = over ? over->window() : QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), withoutLengthVariants(text),
                        QMessageBox::Ok, owner);
        box.setObjectName("MessageBox");
        // Closing it is its OK, the one button.
        WindowDecorations::apply(box, WindowDecorations::Kind::ClosableSheet);
        // Messages carry names and texts from outside (files, servers): never
        // markup, and every part of them shown.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        giveKeyboardBack(&box, owner);
    }
};

DesktopAlerts g_desktop;
Alerts* g_current = &g_desktop;

}  // namespace

Alerts& alerts() { return *g_current; }
void setAlerts(Alerts* a) { g_current = a ? a : &g_desktop; }

}  // namespace platform
