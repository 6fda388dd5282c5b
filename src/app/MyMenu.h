#pragma once
// The one set of menus every window carries. Entries are found by name
// through the whole bar, submenus included, so handlers and panels never
// hold their own references to them.
#include "app/EditFieldChoice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace app {

class MyMenu : public QObject {
    Q_OBJECT
public:
    static MyMenu& instance();
    static void destroy();

    // The entry of that name: a plain item, a separator, or the action of a
    // menu title or submenu. nullptr when no entry has the name.
    QAction* item(const QString& name) const;
    // The menu opened by a title or submenu entry of that name.
    QMenu* menu(const QString& name) const;
    // The five menus, File to Help.
    const QList<QMenu*>& menus() const { return menus_; }
    // Puts the shared menus into a window's own bar.
    void installOn(QMenuBar* bar) const;
    // Every entry name, in the order the bar was built.
    const QList<QString>& names() const { return order_; }

private:
    MyMenu();
    ~MyMenu() override;
    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();

    QMenu* addMenuTitle(const QString& name, const QString& text);
    QMenu* addSubmenu(QMenu* parent, const QString& name, const QString& text);
    QAction* addItem(QMenu* parent, const QString& name, const QString& text, const char* shortcut);
    QAction* addSeparator(QMenu* parent, const QString& name);
    void registerEntry(const QString& name, QAction* a);
    void wireEditItems();
    // The keyboard moved: the Edit items' field follows it.
    void focusMoved();
    // A panel's field that had the keyboard is gone.
    void fieldGone(QObject* field);
    // Watches the Edit items' field, then sets the Edit items.
    void followFocus();
    // The text field the Edit items act on, or nullptr.
    QWidget* editField() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void refreshEditItems();

    QList<QMenu*> menus_;
    QHash<QString, QAction*> items_;
    QHash<QString, QMenu*> submenus_;
    QList<QString> order_;
    QList<QMetaObject::Connection> fieldWatch_;
    EditFieldChoice choice_;
    // The floating panel's field that had the keyboard last.
    QPointer<QWidget> panelField_;
};

// The launcher submenu and the information panel's item, by name.
QMenu* OptionLaunch();
QAction* OptionInfos();

}  // namespace app
