#include "browser/SearchRows.h"

#include "browser/NodeKind.h"
#include "platform/identity/FolderItem.h"
#include "platform/qt/DisplayText.h"
#include "platform/search/SpotlightQuery.h"

#include <cstddef>
#include <string>
#include <utility>

namespace browser {

namespace searchRows {

std::vector<TreeNodePtr> of(const platform::SpotlightQuery& query) {
    std::vector<TreeNodePtr> rows;
    rows.reserve(std::size_t(query.Count()));
    for (int i = 0; i < query.Count(); ++i) {
        const platform::SpotlightItem found = query.Item(i);
        platform::FolderItem item = found.File();
        if (item.isNull()) continue;  // a path too long for any call
        const std::string name(found.name());
        const NodeKind k = nodeKindFor(NodeSource::Search, false, found.isDirectory(), name, std::string());
        // What the walk read, through the folder it held open: never the
        // path looked up again, which a swapped folder could lead elsewhere.
        // Its path has no link on it, as every root's: found again, a link
        // met on the way is refused.
        rows.push_back(
            TreeNode::make(platform::displayText(name), k.picture, k.hasExpander, std::move(item), found.identity()));
    }
    return rows;
}

}  // namespace searchRows

}  // namespace browser
