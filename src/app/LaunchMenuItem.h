#pragma once
// One item of the Launch submenu. It keeps no reference to its entry: the
// entry is found again in the settings' list from the item's number, so the
// submenu and the list of entries cannot disagree after a rebuild.
#include <QAction>
#include <QString>

#include <string>
#include <vector>

class QMenu;

namespace app {

class LaunchMenuItem : public QAction {
    Q_OBJECT
public:
    // The item of entry `number` of `entries` (the settings' list, which
    // outlives the menu); `number` counts from 1; entries 1 to 9 answer
    // Ctrl+1 to Ctrl+9.
    LaunchMenuItem(const std::vector<std::string>& entries, int number, QObject* parent);

    // The entry number as decimal text, as the menu's shortcut digit reads.
    QString KeyboardShortcut;

    // Launches the application of entry KeyboardShortcut (counted from 1).
    // An entry that is gone, or whose application is gone, does nothing; an
    // application another user could change is refused, saying so.
    bool Event_Action();

    // Empties `menu`, last item first.
    static void removeAll(QMenu* menu);

private:
    const std::vector<std::string>& entries_;
};

}  // namespace app
