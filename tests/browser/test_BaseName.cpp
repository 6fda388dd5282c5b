/*
 * Checks how an item's name splits into a base and an extension, with the extension taken by the
 * program's own rule in ScriptedQueries::extensionOfName, and how the duplicate name and the
 * hexadecimal dump name are built from those two parts.
 */
#include "browser/BaseName.h"
#include "platform/queries/ScriptedQueries.h"

#include <gtest/gtest.h>

using browser::BaseName;
using browser::NameParts;

namespace {

TEST(BaseName, SplitsByTheFirstOccurrenceOfTheExtension) {
    struct Case {
        const char* name;
        const char* base;
        const char* ext;
        const char* duplicate;  // day 346, tick 512
        const char* dump;
    };
    const Case cases[] = {
        {"Report.pdf", "Report", ".pdf", "Report_346-512.pdf", "Report (hexa).txt"},
        {"a.txt.txt", "a", ".txt", "a_346-512.txt", "a (hexa).txt"},
        {"archive.tar.gz", "archive.tar", ".gz", "archive.tar_346-512.gz", "archive.tar (hexa).txt"},
        {"Tool.app", "Tool", ".app", "Tool_346-512.app", "Tool (hexa).txt"},
        {".bashrc", ".bashrc", "", ".bashrc_346-512", ".bashrc (hexa).txt"},
        {"Makefile", "Makefile", "", "Makefile_346-512", "Makefile (hexa).txt"},
        {"Projects", "Projects", "", "Projects_346-512", "Projects (hexa).txt"},
    };
    for (const Case& c : cases) {
        // The extension as the program's own rule gives it.
        const std::string ext = platform::ScriptedQueries::extensionOfName(c.name);
        // The cut falls at the first place the extension appears in the name, so for "a.txt.txt"
        // everything from the first ".txt" on leaves the base, and the repeat is gone from the
        // duplicate and dump names too.
        const NameParts parts = BaseName::split(c.name, ext);
        EXPECT_EQ(parts.base, c.base) << c.name;
        EXPECT_EQ(parts.extensionPart, c.ext) << c.name;
        EXPECT_EQ(BaseName::duplicateName(parts, 346, 512), c.duplicate) << c.name;
        EXPECT_EQ(BaseName::dumpName(parts), c.dump) << c.name;
    }
}

TEST(BaseName, AnExtensionMissingFromTheNameLeavesTheWholeName) {
    // The extension may be given without its dot; when it is not found in the name, the base is
    // the whole name and the extension part is empty.
    EXPECT_EQ(BaseName::split("notes", "txt"), (NameParts{"notes", ""}));
}

TEST(BaseName, ATakenNameGetsTheAttemptNumber) {
    const NameParts p{"Report", ".pdf"};
    // A fourth argument of 2 adds a third dash field after day and tick; with 1 there is none, and
    // the tick prints as an unsigned 32-bit value, here its largest.
    EXPECT_EQ(BaseName::duplicateName(p, 1, 0, 2), "Report_1-0-2.pdf");
    EXPECT_EQ(BaseName::duplicateName(p, 366, 4294967295u, 1), "Report_366-4294967295.pdf");
}

}  // namespace
