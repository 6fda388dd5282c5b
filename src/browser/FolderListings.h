#pragma once
// The listings of the tree's expanded folders: each folder is listed when
// its expander opens and its rows dropped when it closes, so every
// expansion shows the folder as it is now. The rows are made off the
// window's thread and reach the tree in batches; the listings' progress
// dialog and their stop are here too. The tree owns them and is reached
// only through what it hands over at their making.
#include "browser/TreeNode.h"
#include "platform/identity/ItemIdentity.h"
#include "platform/system/SystemError.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace browser {

class BrowserTreeView;
class TreeModel;
class WorkProgress;

class FolderListings : public QObject {
    Q_OBJECT
public:
    // What a listing does to the tree's current row once its rows are in.
    struct CurrentRow {
        // The current row, and the presses and key moves so far.
        std::function<TreeNodePtr()> row;
        std::function<std::uint64_t()> presses;
        // `row` becomes the current row, highlighted alone; `quietly`: the
        // window does not take it for a change of selection.
        std::function<void(const TreeNodePtr& row, bool quietly)> take;
        // No row is current any more.
        std::function<void()> forget;
    };
    // `window` is where the listings' messages and progress show; the view
    // and the model are the tree's.
    FolderListings(QWidget* window, BrowserTreeView* view, TreeModel* model, CurrentRow current, QObject* parent);

    // Invisible items are listed from the next listing on.
    void setShowInvisible(bool show) { showInvisible_ = show; }
    // Lists `node` again in place, its open subfolders staying open. The
    // row showing `follow` becomes current once listed; the row showing
    // `followListed` does once the identities are complete, unless the
    // user pressed since `pressesBefore`.
    void relist(const TreeNodePtr& node, const platform::ItemIdentity& follow,
                const platform::ItemIdentity& followListed, std::uint64_t pressesBefore);
    // Marks the listings under way for `node` (every node: nullptr) as unwanted.
    void dropExpansions(const TreeNode* node);

    // Whether some listing has not yet ended (its rows or its pictures).
    bool listingsPending() const { return !expansions_.empty(); }
    // Whether a listing is under way and not stopped; the progress of them
    // all, or nullptr when none runs.
    bool listingsRunning() const;
    WorkProgress* listingProgress() const { return listingProgress_; }
    // Stops every listing under way, keeping the rows it has shown.
    void stopListings();
    // Stops every listing's worker and forgets them all, without waiting.
    void letGoOfListings();

signals:
    // A folder was expanded (its listing started) or collapsed (its rows dropped).
    void folderExpanded(const TreeNodePtr& node);
    void folderCollapsed(const TreeNodePtr& node);
    // The last listing under way has ended.
    void listingsSettled();

private:
    QWidget* window_;
    BrowserTreeView* view_;
    TreeModel* model_;
    CurrentRow current_;
    bool showInvisible_ = false;

    struct Expansion;
    // A folder open below one listed again, with those open below it.
    struct OpenFolder {
        platform::ItemIdentity shown;
        std::vector<OpenFolder> below;
    };
    std::vector<OpenFolder> openBelow(const TreeNode& node) const;
    // `follow`: the item whose new row becomes current once listed;
    // `reopen`: the folders among its rows to open again once listed.
    void expand(const TreeNodePtr& node, const platform::ItemIdentity& follow = {},
                std::vector<OpenFolder> reopen = {});
    // The highlighted current row of a folder listed again, found again
    // once the listing is in and its identities complete (or forgotten).
    void followListed(Expansion& e);
    // The rows of `e` just inserted, from `first`: the one it follows
    // becomes the current row again, the folders it reopens open again.
    void followCurrent(Expansion& e, std::size_t first);
    void reopenFolders(Expansion& e, std::size_t first);
    // Set while a folder is opened again here: no new expansion for the
    // window to hear of.
    bool reopening_ = false;
    void collapse(const TreeNodePtr& node);
    void insertListed(const std::shared_ptr<Expansion>& e);
    void forgetExpansion(const Expansion* e);
    std::shared_ptr<Expansion> expansionOf(const Expansion* e) const;
    // False, and dropped for good, once its node has left the tree or collapsed.
    bool stillWanted(Expansion& e);
    // A batch of a listing's rows is made: it goes to the tree in its turn.
    void rowsListed(const Expansion* e, std::vector<TreeNodePtr> rows, std::uint64_t total);
    // A listing's last rows are made, or it failed (errno).
    void listingEnded(const Expansion* e, platform::SystemError error);
    // A listing's applications are known: their rows change their pictures.
    // Their identities, completed, replace the rows' own.
    void kindsRead(const Expansion* e, const std::vector<std::size_t>& applications,
                   const std::vector<platform::ItemIdentity>& identities);
    void finishExpansion(const Expansion* e);
    // Redraws the rows of `node` whose pictures changed, spans of rows in
    // order from `next`, a few thousand rows a turn of the event loop: one
    // change over a whole big folder makes the view walk every row of it.
    void redrawPictures(TreeNodePtr node, std::vector<std::pair<int, int>> spans, std::size_t next);
    // The listings' progress dialog, shown once they have taken a while.
    void showListingProgress();
    QString listingText() const;
    void endListingProgressIfDone();
    WorkProgress* listingProgress_ = nullptr;
    std::vector<std::shared_ptr<Expansion>> expansions_;
};

}  // namespace browser
