#include "panels/PanelDrawer.h"

#include <QCloseEvent>
#include <QMainWindow>

namespace panels {

PanelDrawer::PanelDrawer(const PanelHost& host, PanelContent* content)
    : QDockWidget(host.window), PanelPresentation(host, content) {
    setObjectName(content->look().name + QStringLiteral("WindowDrawer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    // No title bar: a drawer has none.
    setTitleBarWidget(new QWidget(this));
    setWidget(content);
    connect(content, &PanelContent::widthChanged, this, [this](int width) {
        if (!main_) return;
        main_->resize(main_->width() + (width - grownBy_), main_->height());
        grownBy_ = width;
    });
}

void PanelDrawer::present() {
    main_ = host_.window;
    if (!main_) {
        show();
        return;
    }
    const Qt::DockWidgetArea area = content_->look().side == platform::WindowPlacement::Side::Left
                                        ? Qt::LeftDockWidgetArea
                                        : Qt::RightDockWidgetArea;
    setAllowedAreas(area);
    const int before = main_->width();
    main_->addDockWidget(area, this);
    show();
    // The drawer adds its width to the window rather than taking it from
    // the tree.
    grownBy_ = content_->width();
    main_->resize(before + grownBy_, main_->height());
}

void PanelDrawer::detach() {
    if (QMainWindow* main = main_) {
        main_ = nullptr;
        main->removeDockWidget(this);
        if (grownBy_ > 0) main->resize(main->width() - grownBy_, main->height());
    }
}

void PanelDrawer::closeEvent(QCloseEvent* e) {
    closing();
    QDockWidget::closeEvent(e);
    // Closed whenever asked, though it offers no close box: a dock without
    // one may refuse the close, which would leave it undestroyed.
    e->accept();
}

void PanelDrawer::closePanel() {
    close();
    closing();
}

}  // namespace panels
