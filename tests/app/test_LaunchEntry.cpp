/*
 * Checks launcher entry text: an entry is a path, a ";" and a name, split into fields counted from
 * 1, and checked before it is stored.
 */
#include "app/LaunchEntry.h"

#include <gtest/gtest.h>

namespace launchEntry = app::launchEntry;

namespace {

// Field n is the text between separators, counted from 1. It is empty past the last field and for
// n = 0, and a text with no separator is field 1 whole.
TEST(LaunchEntry, FieldsSplitOnEverySeparator) {
    struct Case {
        const char* entry;
        int n;
        const char* field;
    } cases[] = {
        {"/usr/bin/gimp;Gimp", 1, "/usr/bin/gimp"},
        {"/usr/bin/gimp;Gimp", 2, "Gimp"},
        {"/usr/bin/gimp;Gimp", 3, ""},
        {"/usr/bin/x;X;extra", 2, "X"},
        {"/usr/bin/x;X;extra", 3, "extra"},
        {"/a;b/c;Name", 1, "/a"},
        {"no separator", 1, "no separator"},
        {"no separator", 2, ""},
        {";Name", 1, ""},
        {"", 1, ""},
        {"/p;N", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(launchEntry::field(c.entry, c.n), c.field) << c.entry << " #" << c.n;
}

TEST(LaunchEntry, RefusesWhatWouldNotReadBack) {
    using R = launchEntry::Refusal;
    EXPECT_EQ(launchEntry::check("/usr/bin/gimp", "GIMP \xC3\xA9"), R::None);
    EXPECT_EQ(launchEntry::check("/usr/bin/a;b", "A"), R::Separator);
    EXPECT_EQ(launchEntry::check("/usr/bin/a", "A;B"), R::Separator);
    EXPECT_EQ(launchEntry::check("", "A"), R::Empty);
    // The entry is path, ";" and name, counted in bytes.
    const std::string path = "/" + std::string(200, 'p');
    // The path is 201 bytes. With 53 name bytes the entry is 201 + 1 + 53 = 255 bytes and passes;
    // with 54 it is 256 and is refused.
    EXPECT_EQ(launchEntry::check(path, std::string(254 - path.size(), 'n')), R::None);
    EXPECT_EQ(launchEntry::check(path, std::string(255 - path.size(), 'n')), R::TooLong);
    std::string accented;
    for (int i = 0; i < 27; ++i) accented += "\xC3\xA9";  // 27 characters, 54 bytes
    EXPECT_EQ(launchEntry::check(path, accented), R::TooLong) << "bytes, not characters";
    EXPECT_EQ(launchEntry::make("/p", "N"), "/p;N");
}

}  // namespace
