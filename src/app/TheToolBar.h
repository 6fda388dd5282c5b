#pragma once
// The main window's toolbar: a drop-down that chooses the tree's roots, six
// command buttons and a space. Each item is kept by name so the window can
// enable and tell them apart directly.
#include <QToolBar>

class QAction;
class QMenu;

namespace app {

class TheToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TheToolBar(QWidget* parent = nullptr);

    QAction* ToolOpen = nullptr;
    QAction* ToolInfos = nullptr;
    QAction* ToolHexa = nullptr;
    QAction* ToolSearch = nullptr;
    QAction* ToolDel = nullptr;
    QAction* ToolUpdate = nullptr;
    QAction* ToolSpace = nullptr;
    QAction* ToolPrefs = nullptr;

    // Gives ToolOpen its drop-down menu.
    void setDropDownMenu(QMenu* menu);
    QList<QAction*> items() const;

signals:
    // A click on an item (never the drop-down's own entries).
    void Action(QAction* item);
    // An entry of an item's drop-down menu.
    void dropDownMenuAction(QAction* item, QAction* menuItem);

private:
    QAction* addButton(const char* name, const QString& caption, QIcon icon);
    QObject* noToolTips_ = nullptr;
    void Constructor();
};

}  // namespace app
