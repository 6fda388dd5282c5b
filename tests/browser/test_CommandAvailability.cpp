// The one rule behind the menus, their shortcuts and the tree's contextual
// menu, driven as a plain class: which commands each state of the flags
// offers.
#include "browser/CommandAvailability.h"

#include <gtest/gtest.h>

using browser::CommandAvailability;
using browser::CommandFlags;

namespace {

CommandFlags all() {
    CommandFlags f;
    f.SpotlightIsAvailable = f.FlagDelete = f.DeleteIsAvailable = f.FileIsAvailable = f.HexaIsAvailable =
        f.InfosIsAvailable = true;
    return f;
}

TEST(CommandAvailability, EachFlagDisablesItsOwnItemsOnly) {
    struct Case {
        const char* what;
        void (*clear)(CommandFlags&);
        QStringList disabled;
    };
    const Case cases[] = {
        {"everything available", [](CommandFlags&) {}, {}},
        {"no search", [](CommandFlags& f) { f.SpotlightIsAvailable = false; }, {"OptionFind"}},
        {"deleting not allowed by the settings", [](CommandFlags& f) { f.FlagDelete = false; }, {"OptionDelete"}},
        {"nothing deletable selected", [](CommandFlags& f) { f.DeleteIsAvailable = false; }, {"OptionDelete"}},
        {"no item", [](CommandFlags& f) { f.FileIsAvailable = false; }, {"OptionDuplicate", "OptionDuplicateDesktop"}},
        {"over the size limit", [](CommandFlags& f) { f.HexaIsAvailable = false; }, {"OptionHexa", "OptionSaveHexa"}},
        {"no information", [](CommandFlags& f) { f.InfosIsAvailable = false; }, {"OptionInfos"}},
    };
    for (const Case& c : cases) {
        CommandFlags f = all();
        c.clear(f);
        EXPECT_EQ(CommandAvailability::DisabledMenuItems(f), c.disabled) << c.what;
        for (const QString& item : CommandAvailability::DisabledMenuItems(f))
            EXPECT_TRUE(CommandAvailability::GovernedMenuItems().contains(item)) << item.toStdString();
    }
    // Nothing available: every governed item is off.
    QStringList none = CommandAvailability::DisabledMenuItems(CommandFlags{});
    QStringList governed = CommandAvailability::GovernedMenuItems();
    none.sort();
    governed.sort();
    EXPECT_EQ(none, governed);
}

TEST(CommandAvailability, TheContextualMenuFollowsTheSameFlags) {
    struct Case {
        const char* what;
        bool selected;
        void (*clear)(CommandFlags&);
        QStringList entries;
    };
    const Case cases[] = {
        {"everything", true, [](CommandFlags&) {},
         {"Duplicate", "Duplicate on desktop", "Save hexadecimal", "-", "Delete"}},
        // The separator stays where Delete would follow.
        {"deleting not allowed", true, [](CommandFlags& f) { f.FlagDelete = false; },
         {"Duplicate", "Duplicate on desktop", "Save hexadecimal", "-"}},
        {"over the size limit", true, [](CommandFlags& f) { f.HexaIsAvailable = false; },
         {"Duplicate", "Duplicate on desktop", "-", "Delete"}},
        {"no row selected", false, [](CommandFlags&) {}, {}},
        {"no item (a volume)", true, [](CommandFlags& f) { f.FileIsAvailable = false; }, {}},
    };
    for (const Case& c : cases) {
        CommandFlags f = all();
        c.clear(f);
        EXPECT_EQ(CommandAvailability::ContextualEntries(c.selected, f), c.entries) << c.what;
    }
}

}  // namespace
