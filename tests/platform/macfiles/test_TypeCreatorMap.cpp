/*
 * Checks that a filename maps to type and creator codes by its last extension in any case, and
 * that a name with no extension, only a leading dot, a trailing dot or an unknown extension gives
 * false.
 */
#include "platform/macfiles/TypeCreatorMap.h"

#include <gtest/gtest.h>

TEST(TypeCreatorMap, ByExtensionIgnoringCase) {
    struct Case {
        const char* name;
        bool mapped;
        const char* type;
        const char* creator;
    };
    const Case cases[] = {
        {"read me.txt", true, "TEXT", "ttxt"},
        {"REPORT.PDF", true, "PDF ", "prvw"},
        {"archive.tar.gz", true, "Gzip", "SITx"},
        {"noextension", false, "", ""},
        {".bashrc", false, "", ""},
        {"trailing.", false, "", ""},
        {"odd.xyz", false, "", ""},
    };
    for (const auto& c : cases) {
        // The "keep" seed shows that an unmapped name leaves both outputs untouched.
        std::string type = "keep", creator = "keep";
        EXPECT_EQ(platform::mapFilenameToTypeCreator(c.name, type, creator), c.mapped) << c.name;
        EXPECT_EQ(type, c.mapped ? c.type : "keep") << c.name;
        EXPECT_EQ(creator, c.mapped ? c.creator : "keep") << c.name;
    }
}
