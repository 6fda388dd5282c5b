#include "platform/qt/Alerts.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Shows `message` in the desktop's message box, runs `look` on the box from
// within its loop, then accepts it.
void lookAtMessageBox(const QString& message, const std::function<void(QMessageBox&)>& look) {
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        watch.stop();
        look(*box);
        box->accept();
    });
    watch.start();
    platform::setAlerts(nullptr);
    platform::MsgBox(message);
}

// The desktop's message box shows a message as the characters it holds: a
// message quoting markup from a file or a server is never rendered as markup.
TEST(Alerts, TheMessageBoxShowsMarkupAsItsCharacters) {
    const QString message = "<b>BOLD</b><font color=red>RED</font>";
    QString shown;
    int shownWidth = 0, plainWidth = 0;
    lookAtMessageBox(message, [&](QMessageBox& box) {
        if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
            shown = label->text();
            shownWidth = label->sizeHint().width();
            plainWidth = label->fontMetrics().horizontalAdvance(message);
        }
    });
    EXPECT_EQ(shown, message);
    // Rendered, the tags would vanish and the text be far narrower.
    EXPECT_GE(shownWidth, plainWidth);
}

// A message quoting a name or a server's text shows every character of it:
// Qt takes U+009C as the separator of a text's length variants and draws
// only the first that fits, so such a message lost all but its first part.
TEST(Alerts, TheMessageBoxShowsEveryPartOfItsText) {
    const QString message = "The file \"short" + QString(QChar(0x9C)) + QString(400, 'x') + "\" could not be copied.";
    QString shown;
    lookAtMessageBox(message, [&](QMessageBox& box) {
        if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) shown = label->text();
    });
    EXPECT_EQ(shown, QString(message).replace(QChar(0x9C), QChar(0xFFFD)));
}

}  // namespace
