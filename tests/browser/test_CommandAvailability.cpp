// The one rule behind the menus, their shortcuts and the tree's contextual
// menu, driven as a plain class: which commands each state of the flags
// offers.
#include "browser/CommandAvailability.h"

#include <gtest/gtest.h>

using browser::AvailabilityFlags;
using browser::CommandAvailability;

namespace {

// The flags and the two settings the rule reads.
struct State {
    // Every flag and both settings start on, so a case that sets one field through a designated
    // initializer tests that field alone against a state where everything else is offered.
    AvailabilityFlags flags = AvailabilityFlags({.file = true, .infos = true, .hexa = true, .del = true});
    bool SpotlightIsAvailable = true;
    bool FlagDelete = true;
};

// Each case turns off one flag or setting and lists exactly the governed items that must go off,
// in the order disabledMenuItems returns them, because QStringList equality is ordered. For
// example "no item" builds the flags without .file, and only the two duplicate items are expected
// off.
TEST(CommandAvailability, EachFlagDisablesItsOwnItemsOnly) {
    struct Case {
        const char* what;
        State state;
        QStringList disabled;
    };
    const Case cases[] = {
        {"everything available", {}, {}},
        {"no search", {.SpotlightIsAvailable = false}, {"OptionFind"}},
        {"deleting not allowed by the settings", {.FlagDelete = false}, {"OptionDelete"}},
        {"nothing deletable selected",
         {.flags = AvailabilityFlags({.file = true, .infos = true, .hexa = true})},
         {"OptionDelete"}},
        {"no item",
         {.flags = AvailabilityFlags({.infos = true, .hexa = true, .del = true})},
         {"OptionDuplicate", "OptionDuplicateDesktop"}},
        {"over the size limit",
         {.flags = AvailabilityFlags({.file = true, .infos = true, .del = true})},
         {"OptionHexa", "OptionSaveHexa"}},
        {"no information", {.flags = AvailabilityFlags({.file = true, .hexa = true, .del = true})}, {"OptionInfos"}},
    };
    for (const Case& c : cases) {
        const State& s = c.state;
        const QStringList off = CommandAvailability::disabledMenuItems(s.flags, s.SpotlightIsAvailable, s.FlagDelete);
        EXPECT_EQ(off, c.disabled) << c.what;
        // Every disabled name must belong to governedMenuItems, so the rule never switches off an
        // item that the menus do not route through it.
        for (const QString& item : off)
            EXPECT_TRUE(CommandAvailability::governedMenuItems().contains(item)) << item.toStdString();
    }
    // Nothing available: every governed item is off.
    QStringList none = CommandAvailability::disabledMenuItems(AvailabilityFlags{}, false, false);
    // With all flags and both settings off, the disabled list must be the governed list itself;
    // both are sorted first because only their contents, not their order, have to agree.
    QStringList governed = CommandAvailability::governedMenuItems();
    none.sort();
    governed.sort();
    EXPECT_EQ(none, governed);
}

// contextualEntries gives the entries' texts with "-" for a separator. Without a selected row, or
// without an item to act on (a volume), the list is empty and no menu is built.
TEST(CommandAvailability, TheContextualMenuFollowsTheSameFlags) {
    struct Case {
        const char* what;
        bool selected;
        State state;
        QStringList entries;
    };
    // For example "over the size limit" leaves .hexa false, so "Save hexadecimal" drops out while
    // Duplicate, Duplicate on desktop, the separator and Delete stay in order.
    const Case cases[] = {
        {"everything", true, {}, {"Duplicate", "Duplicate on desktop", "Save hexadecimal", "-", "Delete"}},
        // The separator stays where Delete would follow.
        {"deleting not allowed",
         true,
         {.FlagDelete = false},
         {"Duplicate", "Duplicate on desktop", "Save hexadecimal", "-"}},
        {"over the size limit",
         true,
         {.flags = AvailabilityFlags({.file = true, .infos = true, .del = true})},
         {"Duplicate", "Duplicate on desktop", "-", "Delete"}},
        {"no row selected", false, {}, {}},
        {"no item (a volume)", true, {.flags = AvailabilityFlags({.infos = true, .hexa = true, .del = true})}, {}},
    };
    // The selected row, the flags and the delete setting are the only inputs, so the same State
    // values as the menu test drive this one.
    for (const Case& c : cases) {
        EXPECT_EQ(CommandAvailability::contextualEntries(c.selected, c.state.flags, c.state.FlagDelete), c.entries)
            << c.what;
    }
}

}  // namespace
