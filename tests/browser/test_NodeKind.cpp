/*
 * Checks nodeKindFor, which picks a tree node's picture and whether it gets an expander from the
 * place that made the node, the volume and folder flags, the name and the four-character type.
 * kindOf turns five sample items into calls, and the table test compares both fields for each
 * pairing. The last test pins the package rule to a ".app" name ending.
 */
#include "browser/NodeKind.h"

#include <gtest/gtest.h>

using browser::NodeKind;
using browser::nodeKindFor;
using browser::NodePicture;
using browser::NodeSource;

namespace {

// AppDir is a folder whose name ends in ".app"; AppFile is a plain file typed "APPL".
enum Item { Volume, Dir, AppDir, AppFile, PlainFile };

NodeKind kindOf(NodeSource s, Item i) {
    switch (i) {
    case Volume: return nodeKindFor(s, true, true, "Disk", "disk");
    case Dir: return nodeKindFor(s, false, true, "Music", "fold");
    case AppDir: return nodeKindFor(s, false, true, "Editor.app", "fold");
    case AppFile: return nodeKindFor(s, false, false, "tool", "APPL");
    case PlainFile: return nodeKindFor(s, false, false, "notes.txt", "TEXT");
    }
    return {};
}

// Picture and expander by the place that makes the node.
TEST(NodeKind, PictureTable) {
    using P = NodePicture;
    // The same item differs by source: a Volume from ChosenFolder is a Folder, AppDir is Prog only
    // from Expansion or Search, and AppFile is Prog only from Expansion.
    struct Row {
        NodeSource source;
        Item item;
        NodeKind expected;
    } rows[] = {
        {NodeSource::Volumes, Volume, {P::HardDisk, true}},
        {NodeSource::ChosenFolder, Dir, {P::Folder, true}},
        {NodeSource::ChosenFolder, AppDir, {P::Folder, true}},
        {NodeSource::ChosenFolder, Volume, {P::Folder, true}},
        {NodeSource::Expansion, Dir, {P::Folder, true}},
        {NodeSource::Expansion, AppDir, {P::Prog, true}},
        {NodeSource::Expansion, AppFile, {P::Prog, false}},
        {NodeSource::Expansion, PlainFile, {P::Document, false}},
        {NodeSource::Drop, Dir, {P::Folder, true}},
        {NodeSource::Drop, AppDir, {P::Folder, true}},
        {NodeSource::Drop, AppFile, {P::Document, false}},
        {NodeSource::Drop, PlainFile, {P::Document, false}},
        {NodeSource::Search, Dir, {P::Folder, true}},
        {NodeSource::Search, AppDir, {P::Prog, true}},
        {NodeSource::Search, AppFile, {P::Document, false}},
        {NodeSource::Search, PlainFile, {P::Document, false}},
    };
    for (const auto& r : rows) {
        const NodeKind k = kindOf(r.source, r.item);
        // Source and item are printed so that a failing row can be told apart from the others.
        EXPECT_EQ(k.picture, r.expected.picture) << int(r.source) << "/" << r.item;
        EXPECT_EQ(k.hasExpander, r.expected.hasExpander) << int(r.source) << "/" << r.item;
    }
}

TEST(NodeKind, PackageTestLooksAtTheLastFourCharactersOnly) {
    EXPECT_EQ(nodeKindFor(NodeSource::Expansion, false, true, ".app", "fold").picture, NodePicture::Prog);
    // The three-character "app" lacks the dot, and "Editor.APP" shows that the match is
    // case-sensitive.
    EXPECT_EQ(nodeKindFor(NodeSource::Expansion, false, true, "app", "fold").picture, NodePicture::Folder);
    EXPECT_EQ(nodeKindFor(NodeSource::Expansion, false, true, "Editor.APP", "fold").picture, NodePicture::Folder);
}

}  // namespace
