#pragma once
// Which commands the availability flags and the settings offer: the menu
// items to disable, and the entries of the tree's contextual menu. One rule
// for the menus, the shortcuts and the contextual menu alike.
#include "browser/Availability.h"

#include <QString>
#include <QStringList>

namespace browser {

class CommandAvailability {
public:
    // The menu items whose state follows the flags; every other item of the
    // bar stays enabled.
    static const QStringList& governedMenuItems();
    // Those of them that these flags and settings disable.
    static QStringList disabledMenuItems(const AvailabilityFlags& f, bool spotlightIsAvailable, bool flagDelete);
    // The contextual menu's entries in order ("-" is a separator); empty when
    // it is not offered (no node selected, or the item commands unavailable).
    static QStringList contextualEntries(bool nodeSelected, const AvailabilityFlags& f, bool flagDelete);
};

}  // namespace browser
