/*
 * Picks a node's picture and whether it gets an expander from where the node is made: volume and
 * chosen-folder roots always expand, and a folder found by expansion or search shows as a program
 * when its name ends in .app.
 */
#include "browser/NodeKind.h"

namespace browser {

namespace {
bool endsWithApp(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0; }
}  // namespace

NodeKind nodeKindFor(NodeSource source, bool isVolume, bool isDirectory, const std::string& name,
                     const std::string& macType) {
    switch (source) {
    case NodeSource::Volumes: return {NodePicture::HardDisk, true};
    case NodeSource::ChosenFolder: return {NodePicture::Folder, true};
    case NodeSource::Expansion:
    case NodeSource::Search:
        if (isVolume || isDirectory) return {endsWithApp(name) ? NodePicture::Prog : NodePicture::Folder, true};
        // Only a listed file's kind code counts: search rows pass an empty code, so a program
        // found by search shows as a document.
        if (source == NodeSource::Expansion && macType == "APPL") return {NodePicture::Prog, false};
        return {NodePicture::Document, false};
    case NodeSource::Drop:
        if (isVolume || isDirectory) return {NodePicture::Folder, true};
        return {NodePicture::Document, false};
    }
    return {NodePicture::Document, false};
}

}  // namespace browser
