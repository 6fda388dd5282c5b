// The tree's roots and the rows that stand for them: the volumes, a chosen
// folder, dropped items and a search's results. Each root is taken once,
// when it becomes a root; from then on it is found again only as it was
// taken, so the rows below it never lead anywhere else.
#include "browser/FolderTree.h"
#include "browser/NodeKind.h"
#include "browser/TreeModel.h"
#include "platform/identity/DescriptorPath.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/DisplayText.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

namespace browser {

namespace {

// An item that became a root: the path the kernel names it by (no link left
// on the way) and what it was then.
struct TakenRoot {
    platform::FolderItem item;
    platform::ItemIdentity shown;
    bool isDirectory = false;
};

// `fd` is open on the root; `given` names it where the kernel cannot.
TakenRoot taken(int fd, const std::string& given) {
    TakenRoot out;
    out.item = platform::FolderItem(platform::pathOfDescriptor(fd).value_or(given));
    out.shown = platform::ItemIdentity::of(fd);
    struct stat st {};
    out.isDirectory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    return out;
}

// The item at `path` as a root: a link to a folder stands for that folder
// (the listing never goes through a link), a link to anything else stays
// the link. Its errno when there is nothing to take.
int take(const std::string& path, TakenRoot& out) {
    if (path.empty() || path[0] != '/') return EINVAL;
    platform::UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        platform::UniqueFd target(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (target) fd = std::move(target);
    }
    out = taken(fd.get(), path);
    return out.shown.known() ? 0 : ENOENT;
}

TreeNodePtr rootRow(NodeSource source, const TakenRoot& root, const QString& text) {
    const NodeKind k = nodeKindFor(source, source == NodeSource::Volumes, root.isDirectory, root.item.name(),
                                   source == NodeSource::Volumes ? "disk" : "");
    return TreeNode::make(text, k.picture, k.hasExpander, root.item, root.shown);
}

}  // namespace

void FolderTree::showVolumes(const platform::VolumeList* volumes) {
    std::vector<TreeNodePtr> roots;
    for (int i = 0; volumes && i < volumes->count(); ++i) {
        const platform::Volume* v = volumes->volume(i);
        if (!v) continue;  // gone while listing: skipped rather than failed
        TakenRoot root;
        platform::UniqueFd fd(::open(v->mountPoint.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) root = taken(fd.get(), v->mountPoint);
        else
            root.item =
                platform::FolderItem(v->mountPoint);  // shown, but no command finds it until it can be looked at
        root.isDirectory = true;
        roots.push_back(rootRow(NodeSource::Volumes, root, platform::displayText(v->name)));
    }
    setRoots(std::move(roots));
}

platform::SystemError FolderTree::showFolder(const platform::HeldFolder& chosen) {
    if (!chosen.valid()) return chosen.error();
    // The root is the very folder the chooser listed, held since.
    const TakenRoot root = taken(chosen.fd(), chosen.path());
    if (!root.shown.known()) return ENOENT;
    if (!root.isDirectory) return ENOTDIR;
    std::vector<TreeNodePtr> roots;
    roots.push_back(rootRow(NodeSource::ChosenFolder, root, platform::displayText(root.item.name())));
    setRoots(std::move(roots));
    return {};
}

void FolderTree::showDropped(const std::vector<std::string>& paths) {
    std::vector<TreeNodePtr> roots;
    for (const std::string& path : paths) {
        TakenRoot root;
        if (take(path, root) != 0) continue;  // carries no file
        // A dropped package gets the folder picture, an application file the document one.
        roots.push_back(rootRow(NodeSource::Drop, root, QString::fromStdString(root.item.displayName())));
    }
    setRoots(std::move(roots));
}

void FolderTree::showFindings(std::vector<TreeNodePtr> rows) { setRoots(std::move(rows)); }

}  // namespace browser
