/*
 * Checks the four fixed file types: their names, extensions, and Mac type and creator codes. It
 * also checks how they accept a file by type code or name, alone or joined into a set with "+".
 */
#include "app/MyFileTypes.h"

#include <gtest/gtest.h>

using app::FileType;
using app::FileTypeSet;
namespace MyFileTypes = app::MyFileTypes;

namespace {

TEST(MyFileTypes, TheFourTypes) {
    // Initialize is called before any accessor is read.
    MyFileTypes::Initialize();
    struct Row {
        const FileType& t;
        const char *name, *ext, *type, *creator;
    } rows[] = {
        {MyFileTypes::SpecialAny(), "Special/Any", "", "????", "????"},
        {MyFileTypes::ApplicationAny(), "Application/Any", ".app", "APPL", "????"},
        {MyFileTypes::TextPlain(), "Text/Plain", ".txt", "TEXT", "ttxt"},
        {MyFileTypes::SpecialFolder(), "Special/Folder", "", "fold", "MACS"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.t.Name, r.name);
        EXPECT_EQ(r.t.Extensions, r.ext);
        EXPECT_EQ(r.t.MacType, r.type);
        EXPECT_EQ(r.t.MacCreator, r.creator);
    }
    EXPECT_EQ(&MyFileTypes::TextPlain(), &MyFileTypes::TextPlain()) << "the same object for the whole run";
}

TEST(MyFileTypes, DropTypesAcceptAnyFileOrFolder) {
    // The set accepts a folder, a file with no type code and an application.
    const FileTypeSet drop = MyFileTypes::SpecialAny() + MyFileTypes::SpecialFolder();
    EXPECT_TRUE(drop.accepts("fold", "Music"));
    EXPECT_TRUE(drop.accepts("", "notes"));
    EXPECT_TRUE(drop.accepts("APPL", "run.sh"));
}

TEST(MyFileTypes, ApplicationChooserTakesBundlesAndApplications) {
    const FileType& app = MyFileTypes::ApplicationAny();
    // A folder whose name ends in ".app" passes by its extension and an "APPL" file by its code,
    // while a "TEXT" file does not.
    EXPECT_TRUE(app.accepts("fold", "Editor.app"));
    EXPECT_TRUE(app.accepts("APPL", "editor"));
    EXPECT_FALSE(app.accepts("TEXT", "notes.txt"));
    // The filter text is the name followed by "*" and the extension in brackets; with no extension
    // it is "*" alone.
    EXPECT_EQ(MyFileTypes::TextPlain().filterText(), "Text/Plain (*.txt)");
    EXPECT_EQ(MyFileTypes::SpecialAny().filterText(), "Special/Any (*)");
}

}  // namespace
