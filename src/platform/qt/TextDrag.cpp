/*
 * Starts a copy drag of plain text from a widget, or passes the same arguments to a test hook
 * instead; setTextDragHook stores that hook in a function-local static, and while it is set no
 * QDrag is made.
 */
#include "platform/qt/TextDrag.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace platform {
namespace {
TextDragHook& hook() {
    static TextDragHook h;
    return h;
}
}  // namespace

void startTextDrag(QWidget* source, const QString& text, const QRect& rect) {
    if (hook()) {
        hook()(source, text, rect);
        return;
    }
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setText(text);
    drag->setMimeData(data);
    if (rect.isValid() && source) {
        // The dragged row, outlined, follows the pointer.
        QPixmap pm(rect.size());
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(source->palette().color(QPalette::Mid));
        // Shrunk by one so the right and bottom edges of the outline fall inside the pixmap.
        p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
        p.end();
        drag->setPixmap(pm);
    }
    drag->exec(Qt::CopyAction);
}

void setTextDragHook(TextDragHook h) { hook() = std::move(h); }

}  // namespace platform
