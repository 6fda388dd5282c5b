#include "app/LaunchMenuItem.h"

#include "app/LaunchEntry.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/Launcher.h"

#include <QKeySequence>
#include <QMenu>

namespace app {

LaunchMenuItem::LaunchMenuItem(const std::vector<std::string>& entries, int number, QObject* parent)
    : QAction(parent), entries_(entries) {
    const std::string name = number >= 1 && std::size_t(number) <= entries_.size()
                                 ? launchEntry::name(entries_[std::size_t(number - 1)])
                                 : "";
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
    if (index < 0 || std::size_t(index) >= entries_.size()) return false;
    const QString refused = platform::launchApplication(launchEntry::path(entries_[std::size_t(index)]));
    if (!refused.isEmpty()) {
        platform::Beep();
        platform::MsgBox(refused);
    }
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
