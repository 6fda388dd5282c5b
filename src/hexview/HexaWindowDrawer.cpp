/*
 * Frames the hexadecimal content in a dock of the main window and widens that window by the
 * content's width while the dock is open. ShowWithin docks, grows and shows once; Event_Close,
 * reached from closeEvent or Close, runs once through markClosed, undocks, shrinks the window back
 * and emits closed.
 */
#include "hexview/HexaWindowDrawer.h"

#include <QCloseEvent>
#include <QMainWindow>

namespace hexview {

HexaWindowDrawer::HexaWindowDrawer(const panels::PanelHost& host) : QDockWidget(host.window), HexaPresentation(host) {
    content_ = new HexaContent(this);
    setObjectName(QStringLiteral("HexaWindowDrawer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    setTitleBarWidget(new QWidget(this));
    setWidget(content_);
    // Grows the window by the width's change only: 300 to 340 adds 40, and grownBy_ keeps the
    // total to remove on close.
    connect(content_, &HexaContent::widthChanged, this, [this](int w) {
        if (!main_) return;
        main_->resize(main_->width() + (w - grownBy_), main_->height());
        grownBy_ = w;
    });
}

void HexaWindowDrawer::ShowWithin(QMainWindow* main, int edge) {
    if (!markOpened()) return;
    main_ = main;
    if (main) {
        const Qt::DockWidgetArea area = edge == 3 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea;
        setAllowedAreas(area);
        main->addDockWidget(area, this);
        grownBy_ = content_->width();
        main->resize(main->width() + grownBy_, main->height());
    }
    show();
    Event_Open();
}

void HexaWindowDrawer::Event_Open() { showItemOnOpen(); }

void HexaWindowDrawer::Event_Close() {
    if (!markClosed()) return;
    if (main_) {
        main_->removeDockWidget(this);
        if (grownBy_ > 0) main_->resize(main_->width() - grownBy_, main_->height());
    }
    emit closed();
}

void HexaWindowDrawer::closeEvent(QCloseEvent* e) {
    Event_Close();
    QDockWidget::closeEvent(e);
}

void HexaWindowDrawer::Close() {
    close();
    // markClosed makes this a no-op when closeEvent already ran it.
    Event_Close();
}

}  // namespace hexview
