#include "browser/Availability.h"
#include "browser/CommandAvailability.h"
#include "browser/HexaSizeLimit.h"

#include <gtest/gtest.h>

using browser::AfterPressOutcome;
using browser::Availability;
using browser::AvailabilityFlags;
using browser::ButtonChange;
using browser::CommandAvailability;
using browser::HexaSizeLimit;
using browser::PressedKind;

namespace {

TEST(HexaSizeLimit, EqualityPassesOneMoreDoesNot) {
    struct Case {
        bool on;
        std::int16_t max;
        std::int64_t length;
        bool within;
    };
    for (const Case& c : {Case{true, 1000, 1000000, true}, Case{true, 1000, 1000001, false}, Case{true, 0, 0, true},
                          Case{true, 0, 1, false}, Case{false, 0, 1LL << 40, true}, Case{true, 32767, 32767000, true},
                          Case{true, -1, 0, false}})
        EXPECT_EQ(HexaSizeLimit::within(c.on, c.max, c.length), c.within) << c.max << " " << c.length;
}

TEST(Availability, NoCurrentItemChangesNothingButTheMultipleFlag) {
    AvailabilityFlags before = AvailabilityFlags({.file = true, .hexa = true, .multiple = true});
    const AfterPressOutcome out = Availability::afterPress(1, PressedKind::Nothing, true, true, before);
    const AvailabilityFlags want({.file = before.FileIsAvailable(),
                                  .infos = before.InfosIsAvailable(),
                                  .hexa = before.HexaIsAvailable(),
                                  .del = before.DeleteIsAvailable()});
    EXPECT_EQ(out.flags, want);
    EXPECT_EQ(out.ToolInfos, ButtonChange::Keep);
    EXPECT_EQ(out.ToolHexa, ButtonChange::Keep);
    EXPECT_EQ(out.ToolDel, ButtonChange::Keep);
    EXPECT_FALSE(out.closePanels);
}

// A link, a pipe or a device pressed: only the information panel and Delete
// apply; the view, the dump and Duplicate are never offered, in the menus,
// their shortcuts or the contextual menu.
TEST(Availability, ALinkAPipeOrADeviceIsOfferedOnlyInformationAndDelete) {
    for (const bool flagDelete : {true, false}) {
        SCOPED_TRACE(flagDelete ? "deleting allowed" : "deleting not allowed");
        const AvailabilityFlags before({.file = true, .infos = true, .hexa = true, .del = true});
        const AfterPressOutcome out = Availability::afterPress(1, PressedKind::Special, true, flagDelete, before);
        EXPECT_FALSE(out.flags.HexaIsAvailable());
        EXPECT_FALSE(out.flags.duplicateAvailable());
        EXPECT_TRUE(out.flags.InfosIsAvailable());
        EXPECT_EQ(out.ToolHexa, ButtonChange::Disable);
        EXPECT_EQ(out.ToolInfos, ButtonChange::Enable);
        const QStringList off = CommandAvailability::disabledMenuItems(out.flags, true, flagDelete);
        for (const char* item : {"OptionDuplicate", "OptionDuplicateDesktop", "OptionHexa", "OptionSaveHexa"})
            EXPECT_TRUE(off.contains(item)) << item;
        EXPECT_FALSE(off.contains("OptionInfos"));
        EXPECT_EQ(off.contains("OptionDelete"), !flagDelete);
        EXPECT_EQ(CommandAvailability::contextualEntries(true, out.flags, flagDelete),
                  flagDelete ? QStringList{"Delete"} : QStringList{});
        // A regular file pressed next is offered everything again.
        const AfterPressOutcome file = Availability::afterPress(1, PressedKind::File, true, flagDelete, out.flags);
        EXPECT_TRUE(file.flags.duplicateAvailable());
        EXPECT_TRUE(file.flags.HexaIsAvailable());
    }
}

}  // namespace

namespace {

// A collapse that leaves no row selected and a selection emptied under the
// open hexadecimal view each withdraw the item commands; neither touches the
// information flag, the multiple flag or ToolInfos.
TEST(Availability, TheClearingHandlersWithdrawTheItemCommandsOnly) {
    using browser::ButtonChanges;
    constexpr ButtonChange K = ButtonChange::Keep, D = ButtonChange::Disable;
    struct Case {
        const char* what;
        ButtonChanges (*clear)(Availability&);
        bool deleteAfter;
        ButtonChanges buttons;
    };
    const Case cases[] = {
        {"collapsed, deleting allowed", [](Availability& a) { return a.collapsedToNothing(true); }, false, {K, D, D}},
        {"collapsed, deleting not allowed",
         [](Availability& a) { return a.collapsedToNothing(false); },
         true,
         {K, D, K}},
        {"selection emptied", [](Availability& a) { return a.selectionEmptied(); }, false, {K, K, D}},
    };
    for (const Case& c : cases) {
        Availability a;
        a.restore(AvailabilityFlags({.file = true, .infos = true, .hexa = true, .del = true, .multiple = true}));
        EXPECT_EQ(c.clear(a), c.buttons) << c.what;
        EXPECT_EQ(a.flags(), AvailabilityFlags({.infos = true, .del = c.deleteAfter, .multiple = true})) << c.what;
    }
    Availability opened;
    opened.restore(AvailabilityFlags({.file = true, .infos = true, .hexa = true, .del = true, .multiple = true}));
    opened.windowOpened();
    EXPECT_EQ(opened.flags(), AvailabilityFlags({.file = true, .infos = true, .del = true, .multiple = true}));
}

// A deleted current item, or new roots, leave nothing to act on: every item
// command and its button goes, the information panel's and the selection's
// too, so no command reaches whatever takes the item's name afterwards, nor
// the row last pressed under the old roots.
TEST(Availability, ADeletedItemOrNewRootsWithdrawEveryItemCommand) {
    constexpr ButtonChange D = ButtonChange::Disable;
    for (const bool newRoots : {false, true})
        for (const bool multiple : {false, true}) {
            SCOPED_TRACE(newRoots ? "new roots" : "item gone");
            Availability a;
            a.restore(
                AvailabilityFlags({.file = true, .infos = true, .hexa = true, .del = true, .multiple = multiple}));
            EXPECT_EQ(newRoots ? a.newRoots() : a.itemGone(), (browser::ButtonChanges{D, D, D}));
            EXPECT_EQ(a.flags(), AvailabilityFlags());
            EXPECT_TRUE(CommandAvailability::contextualEntries(true, a.flags(), true).isEmpty());
            const QStringList off = CommandAvailability::disabledMenuItems(a.flags(), true, true);
            for (const char* item : {"OptionDelete", "OptionDuplicate", "OptionDuplicateDesktop", "OptionSaveHexa",
                                     "OptionHexa", "OptionInfos"})
                EXPECT_TRUE(off.contains(item)) << item;
        }
}

}  // namespace
