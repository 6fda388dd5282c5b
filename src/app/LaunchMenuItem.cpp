#include "app/LaunchMenuItem.h"

#include "app/App.h"
#include "app/LaunchEntry.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/Launcher.h"

#include <QKeySequence>
#include <QMenu>

namespace app {

LaunchMenuItem::LaunchMenuItem(const std::string& entry, int number, QObject* parent) : QAction(parent) {
    const std::string name = launchEntry::name(entry);
    // "&" would mark a mnemonic in a menu text; a name shows as it is, as
    // the preferences' list of launchers shows it.
    setText(platform::displayText(name).replace('&', "&&"));
    KeyboardShortcut = QString::number(number);
    // Only nine digits exist; a file listing more keeps them in the menu
    // without a shortcut rather than dropping them.
    if (number >= 1 && number <= 9)
        setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + number))));
    connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

bool LaunchMenuItem::Event_Action() {
    const int index = KeyboardShortcut.toInt() - 1;
    const auto& entries = theApp().ArrayLaunch;
    if (index < 0 || std::size_t(index) >= entries.size()) return false;
    platform::launchApplication(launchEntry::path(entries[std::size_t(index)]));
    return false;
}

void LaunchMenuItem::removeAll(QMenu* menu) {
    const auto items = menu->actions();
    for (auto i = items.size(); i-- > 0;) {
        menu->removeAction(items[i]);
        delete items[i];
    }
}

}  // namespace app
