#include "browser/CommandAvailability.h"

namespace browser {

namespace {
bool deleteOffered(const CommandFlags& f) { return f.DeleteIsAvailable && f.FlagDelete; }
} // namespace

const QStringList& CommandAvailability::GovernedMenuItems() {
    static const QStringList items{"OptionFind",     "OptionDelete", "OptionDuplicate", "OptionDuplicateDesktop",
                                   "OptionHexa",     "OptionSaveHexa", "OptionInfos"};
    return items;
}

QStringList CommandAvailability::DisabledMenuItems(const CommandFlags& f) {
    QStringList off;
    if (!f.SpotlightIsAvailable) off << "OptionFind";
    if (!deleteOffered(f)) off << "OptionDelete";
    if (!f.FileIsAvailable) off << "OptionDuplicate" << "OptionDuplicateDesktop";
    if (!f.HexaIsAvailable) off << "OptionHexa" << "OptionSaveHexa";
    if (!f.InfosIsAvailable) off << "OptionInfos";
    return off;
}

QStringList CommandAvailability::ContextualEntries(bool nodeSelected, const CommandFlags& f) {
    if (!nodeSelected || !f.FileIsAvailable) return {};
    QStringList entries{"Duplicate", "Duplicate on desktop"};
    if (f.HexaIsAvailable) entries << "Save hexadecimal";
    entries << "-";
    if (deleteOffered(f)) entries << "Delete";
    return entries;
}

}  // namespace browser
