#include "app/TheToolBar.h"

#include "app/Pictures.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace app {

namespace {
QIcon iconOf(const std::shared_ptr<platform::Picture>& p) { return p ? p->Icon() : QIcon(); }

// Qt shows an action's caption as its tooltip when the tooltip is empty;
// the items' help tags are empty, so nothing is shown.
class NoToolTips : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ToolTip; }
};
}  // namespace

TheToolBar::TheToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName("MyToolBar");
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Small captions and icons, so all eight items fit the window's
    // initial width the way a classic window toolbar did.
    setIconSize(QSize(24, 24));
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    noToolTips_ = new NoToolTips(this);
    Constructor();
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* a) {
        // The drop-down's entries arrive through their menu, not as clicks.
        if (a && a->parent() == this) emit Action(a);
    });
}

QAction* TheToolBar::addButton(const char* name, const QString& caption, QIcon icon) {
    auto* a = new QAction(icon, caption, this);
    a->setObjectName(name);
    a->setEnabled(true);
    a->setToolTip(QString());
    addAction(a);
    if (QWidget* w = widgetForAction(a)) w->installEventFilter(noToolTips_);
    return a;
}

void TheToolBar::Constructor() {
    ToolOpen = addButton("ToolOpen", "Folder", iconOf(res::OpenPict()));
    ToolInfos = addButton("ToolInfos", "Infos", iconOf(res::InfosPict()));
    ToolHexa = addButton("ToolHexa", "Hexa", iconOf(res::HexaPict()));
    ToolSearch = addButton("ToolSearch", "Find", iconOf(res::Search()));
    ToolDel = addButton("ToolDel", "Delete", iconOf(res::DelPIct()));
    ToolUpdate = addButton("ToolUpdate", "Update", iconOf(res::Update()));
    auto* space = new QWidget(this);
    space->setFixedWidth(16);
    ToolSpace = addWidget(space);
    ToolSpace->setObjectName("ToolSpace");
    ToolSpace->setText("Untitled");
    ToolPrefs = addButton("ToolPrefs", "Preferences", iconOf(res::PrefsPict()));
}

void TheToolBar::setDropDownMenu(QMenu* menu) {
    ToolOpen->setMenu(menu);
    if (auto* b = qobject_cast<QToolButton*>(widgetForAction(ToolOpen))) {
        b->setPopupMode(QToolButton::InstantPopup);
        // While the menu shows it holds the pointer, and on X the button is
        // never told that the pointer left it: it would keep its raised frame
        // until the pointer next crossed it. Once the menu has gone (and the
        // button has come back up), the pointer's real place decides.
        connect(menu, &QMenu::aboutToHide, b, [b] {
            QTimer::singleShot(0, b, [b] {
                if (!b->underMouse() || b->rect().contains(b->mapFromGlobal(QCursor::pos()))) return;
                b->setAttribute(Qt::WA_UnderMouse, false);
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(b, &leave);
                b->update();
            });
        });
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* entry) { emit dropDownMenuAction(ToolOpen, entry); });
}

QList<QAction*> TheToolBar::items() const {
    return {ToolOpen, ToolInfos, ToolHexa, ToolSearch, ToolDel, ToolUpdate, ToolSpace, ToolPrefs};
}

}  // namespace app
