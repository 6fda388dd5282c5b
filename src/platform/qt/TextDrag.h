#pragma once
// Dragging text out of a window, as when a node's path is dragged to a
// terminal or an editor. Behind a hook so tests can see what would leave.
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace platform {

// Starts a drag of `text` from `source`; `rect` is the dragged area in the
// source's coordinates. Returns when the drag is over.
void startTextDrag(QWidget* source, const QString& text, const QRect& rect);

using TextDragHook = std::function<void(QWidget* source, const QString& text, const QRect& rect)>;
// Replaces the real drag (nullptr restores it).
void setTextDragHook(TextDragHook hook);

}  // namespace platform
