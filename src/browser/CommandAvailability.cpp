/*
 * Turns the availability flags and the settings into the menu items to disable and the contextual
 * menu's entries; both go through one Delete rule, so the menu bar and the contextual menu agree
 * on it.
 */
#include "browser/CommandAvailability.h"

namespace browser {

namespace {
// Delete needs both the flag and the setting: with flagDelete false it is disabled in the bar and
// left out of the contextual menu.
bool deleteOffered(const AvailabilityFlags& f, bool flagDelete) { return f.DeleteIsAvailable() && flagDelete; }
}  // namespace

const QStringList& CommandAvailability::governedMenuItems() {
    // Built once, on the first call, and returned by reference, so every caller shares this one
    // list.
    static const QStringList items{"OptionFind", "OptionDelete",   "OptionDuplicate", "OptionDuplicateDesktop",
                                   "OptionHexa", "OptionSaveHexa", "OptionInfos"};
    return items;
}

QStringList CommandAvailability::disabledMenuItems(const AvailabilityFlags& f, bool spotlightIsAvailable,
                                                   bool flagDelete) {
    QStringList off;
    if (!spotlightIsAvailable) off << "OptionFind";
    if (!deleteOffered(f, flagDelete)) off << "OptionDelete";
    // Both duplicate commands hang on one flag, as the hexadecimal view and its save do below.
    if (!f.duplicateAvailable())
        off << "OptionDuplicate"
            << "OptionDuplicateDesktop";
    if (!f.HexaIsAvailable())
        off << "OptionHexa"
            << "OptionSaveHexa";
    if (!f.InfosIsAvailable()) off << "OptionInfos";
    return off;
}

QStringList CommandAvailability::contextualEntries(bool nodeSelected, const AvailabilityFlags& f, bool flagDelete) {
    if (!nodeSelected || !f.FileIsAvailable()) return {};
    QStringList entries;
    if (f.duplicateAvailable())
        entries << "Duplicate"
                << "Duplicate on desktop";
    if (f.HexaIsAvailable()) entries << "Save hexadecimal";
    // The separator comes only after some entry: with only hexa available the result is "Save
    // hexadecimal", "-", "Delete", and with neither it is "Delete" alone.
    if (!entries.isEmpty()) entries << "-";
    if (deleteOffered(f, flagDelete)) entries << "Delete";
    return entries;
}

}  // namespace browser
