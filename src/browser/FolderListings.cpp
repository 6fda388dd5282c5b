// Folder expansion and collapse: a node's children are listed when it
// expands and dropped when it collapses, so every expansion shows the folder
// as it is now.
#include "browser/FolderListings.h"

#include "browser/BrowserTreeView.h"
#include "browser/FolderLister.h"
#include "browser/NodeKind.h"
#include "browser/ReleasedRows.h"
#include "browser/TreeModel.h"
#include "browser/WorkProgress.h"
#include "platform/identity/ShownItem.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/BackgroundJob.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/system/CountText.h"
#include "platform/walking/FolderListing.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <iterator>

namespace browser {

namespace {

// Rows given to the tree as soon as the folder is read (a screenful and
// more), then in each later batch, one batch a turn of the event loop.
constexpr std::size_t kFirstRows = 500;
constexpr std::size_t kRowsPerTurn = 32768;
// Rows whose pictures are redrawn a turn: the view walks each row of a
// changed span, a few milliseconds for these.
constexpr int kRowsPerRedraw = 8192;

}  // namespace

// A folder's listing made on a worker thread and given to the tree in
// batches as they are made: the first rows in name order as soon as the
// folder is read, the rest once sorted, one batch a turn of the event loop.
// The rows come first, their kinds from the directory records; which files
// are applications takes one call a file and follows, changing those rows'
// pictures. A listing belongs to one node: a collapse of that node, or the
// node leaving the tree, drops it, whatever point it has reached.
//
// A listing stopped by the user keeps the rows it has shown, under a folder
// that stays open, as a file manager's stopped load keeps the files it
// shows: they are true, the stop said how many there are, and collapsing
// and expanding the folder lists it again. Closing the folder instead would
// throw away what the user waited for.
struct FolderListings::Expansion {
    TreeNodePtr node;
    // Every row received, in name order; those from `inserted` on wait for
    // their turn, in batches ending at `batchEnds`. Emptied when dropped.
    std::vector<TreeNodePtr> rows;
    std::deque<std::size_t> batchEnds;
    bool inserting = false;  // a turn to insert the next batch is coming
    bool rowsMade = false;   // the worker's last rows have reached the window
    std::size_t inserted = 0;
    std::uint64_t total = 0;  // rows the folder gives, once known
    bool totalKnown = false;
    // Records read so far, written by the worker while it reads the folder.
    std::shared_ptr<std::atomic<std::uint64_t>> read = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Cleared by a stop: the worker makes no more rows, but still reads the
    // kinds of those it made.
    std::shared_ptr<std::atomic<bool>> moreRows = std::make_shared<std::atomic<bool>>(true);
    platform::SystemError error;
    // The item whose new row becomes the current row once it is listed.
    platform::ItemIdentity follow;
    // The folders open among its rows before it was listed again.
    std::vector<OpenFolder> reopen;
    // The highlighted current row it dropped, not held by a panel: found
    // again only once the rows' identities are complete.
    platform::ItemIdentity followListed;
    std::uint64_t pressesBefore = 0;
    bool kindsRead = false;
    // Stopped by the user: no more rows, but those shown still get their pictures.
    bool stopped = false;
    // No longer wanted: its job is asked to stop, so the worker skips what
    // is left, and nothing it hands over afterwards is used.
    bool dropped = false;
    void drop() {
        dropped = true;
        job.requestStop();
        // Rows that never reached the tree go now, not with the record.
        std::vector<TreeNodePtr>().swap(rows);
        batchEnds.clear();
    }
    bool live() const { return !dropped && !stopped; }
    // What the user waits for: rows still to come. The pictures that follow
    // change rows already on screen.
    bool listing() const { return live() && !(rowsMade && inserted >= rows.size()); }
    // A job of its own for each listing: its thread starts with the rights
    // of the thread that asked, whatever they are at that moment. The worker
    // touches nothing of this record nor of the window: what it makes comes
    // back through the job, which drops it once the record has gone.
    platform::BackgroundJob job;
};

FolderListings::FolderListings(QWidget* window, BrowserTreeView* view, TreeModel* model, CurrentRow current,
                               QObject* parent)
    : QObject(parent), window_(window), view_(view), model_(model), current_(std::move(current)) {
    // The folder is listed or dropped first; the window hears of it after.
    connect(view_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // A folder opened again here lists as it says.
        if (reopening_) return;
        const TreeNodePtr node = model_->sharedNodeAt(index);
        expand(node);
        emit folderExpanded(node);
    });
    connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const TreeNodePtr node = model_->sharedNodeAt(index);
        collapse(node);
        emit folderCollapsed(node);
    });
}

void FolderListings::expand(const TreeNodePtr& node, const platform::ItemIdentity& follow,
                            std::vector<OpenFolder> reopen) {
    // Only a node with an expander is a folder to list.
    if (!node || !node->hasExpander) return;
    const platform::FolderItem& folder = node->ItemData;
    if (folder.isNull()) return;
    // A node listed before and never collapsed (expanded again from code)
    // would otherwise show its children twice; a listing still under way
    // for it is replaced by this one.
    dropExpansions(node.get());
    releasedRows::release(model_->removeChildren(node));
    auto e = std::make_shared<Expansion>();
    e->node = node;
    e->follow = follow;
    e->reopen = std::move(reopen);
    expansions_.push_back(e);
    showListingProgress();
    const bool invisible = showInvisible_;
    // Listing, sorting and making the rows take a big folder's time; they
    // touch nothing of the window, so they run off its thread. Each result
    // comes back as a queued call on the window's thread; `this` is used
    // only there, while the job holds the run.
    const Expansion* key = e.get();
    // The folder is found again as every row is, from its root through the
    // very folders shown, never through a link; its entries and their kinds
    // are then read from that one folder, whatever its path leads to now.
    e->job.start([this, key, folder, place = TreeModel::placeOf(*node), invisible, read = e->read, more = e->moreRows,
                  lister = folderLister::current()](platform::WorkControl& control,
                                                    const platform::Job::Deliver& deliver) {
        const platform::ShownItem found = platform::ShownItem::resolve(place);
        std::vector<platform::FolderEntry> entries;
        std::string path = folder.path() == "/" ? std::string() : folder.path();
        const std::size_t base = path.size() + 1;
        path += '/';
        platform::FolderListing::Batches to;
        to.firstBatch = kFirstRows;
        to.batchSize = kRowsPerTurn;
        to.reading = [&read](std::uint64_t n) { read->store(n, std::memory_order_relaxed); };
        to.batch = [&](std::vector<platform::FolderEntry>& batch, std::uint64_t total) {
            if (control.stopRequested() || !more->load()) return false;
            std::vector<TreeNodePtr> nodes;
            nodes.reserve(batch.size());
            for (platform::FolderEntry& entry : batch) {
                // An alias is a file to the tree, whatever it points to.
                const NodeKind k = nodeKindFor(NodeSource::Expansion, false, entry.isDirectory, entry.name,
                                               entry.isApplication ? "APPL" : "");
                path.resize(base);
                path += entry.name;
                nodes.push_back(TreeNode::make(platform::displayText(entry.name), k.picture, k.hasExpander,
                                               platform::FolderItem(path), entry.identity));
            }
            deliver(
                [this, key, nodes = std::move(nodes), total]() mutable { rowsListed(key, std::move(nodes), total); });
            entries.reserve(total);  // one allocation, not one copy of them all a growth
            std::move(batch.begin(), batch.end(), std::back_inserter(entries));
            return !control.stopRequested() && more->load();
        };
        const platform::SystemError error = found.valid() ? lister(found.descriptor(), invisible, to) : found.error();
        deliver([this, key, error] { listingEnded(key, error); });
        std::vector<std::size_t> applications;
        std::vector<platform::ItemIdentity> identities;
        if (!error && !control.stopRequested()) {
            applications = platform::FolderListing::readExecuteBits(found.descriptor(), entries);
            identities.reserve(entries.size());
            for (const platform::FolderEntry& entry : entries) identities.push_back(entry.identity);
        }
        std::vector<platform::FolderEntry>().swap(entries);  // gone before a collapse can give memory back
        deliver([this, key, applications = std::move(applications), identities = std::move(identities)] {
            kindsRead(key, applications, identities);
        });
    });
}

void FolderListings::relist(const TreeNodePtr& node, const platform::ItemIdentity& follow,
                            const platform::ItemIdentity& followListed, std::uint64_t pressesBefore) {
    expand(node, follow, openBelow(*node));
    if (followListed.known() && !expansions_.empty() && expansions_.back()->node == node) {
        expansions_.back()->followListed = followListed;
        expansions_.back()->pressesBefore = pressesBefore;
    }
}

std::shared_ptr<FolderListings::Expansion> FolderListings::expansionOf(const Expansion* e) const {
    for (const std::shared_ptr<Expansion>& x : expansions_)
        if (x.get() == e) return x;
    return nullptr;
}

bool FolderListings::stillWanted(Expansion& e) {
    // Wanted only while its node is in the tree and expanded.
    if (!e.dropped && !(model_->contains(e.node.get()) && view_->isExpanded(model_->indexOf(e.node.get())))) {
        e.drop();
        endListingProgressIfDone();
    }
    return !e.dropped;
}

void FolderListings::rowsListed(const Expansion* done, std::vector<TreeNodePtr> rows, std::uint64_t total) {
    const std::shared_ptr<Expansion> e = expansionOf(done);
    if (!e) return;
    e->total = total;
    e->totalKnown = true;
    if (!stillWanted(*e) || e->stopped) return;
    e->rows.reserve(total);
    std::move(rows.begin(), rows.end(), std::back_inserter(e->rows));
    e->batchEnds.push_back(e->rows.size());
    if (!e->inserting) insertListed(e);
}

void FolderListings::listingEnded(const Expansion* done, platform::SystemError error) {
    const std::shared_ptr<Expansion> e = expansionOf(done);
    if (!e) return;
    e->error = error;
    e->rowsMade = true;
    if (!stillWanted(*e) || e->stopped) return;
    if (e->error) {
        e->drop();
        endListingProgressIfDone();
        // The listing ends while the user may be in a sheet opened since:
        // the message waits for it rather than coming over it.
        // The true cause: a folder swapped for a link, moved or deleted since
        // its row showed it is no matter of rights.
        // Any other refusal is the system's, in its own words.
        const QString notListed = QString::fromUtf8("\u201c%1\u201d was not listed: %2.");
        const QString refused =
            e->error == EACCES || e->error == EPERM ? QString("You have not authorizations to read this item.")
            : e->error.is(platform::SystemError::Reason::NotShown) ? notListed.arg(e->node->text, QString(kNotShown))
            : e->error == ENOENT                                   ? notListed.arg(e->node->text, QString("it is gone"))
                                 : notListed.arg(e->node->text, QString::fromLocal8Bit(e->error.text().c_str()));
        platform::whenNoDialogOpen(this, [this, refused] {
            platform::Beep();
            platform::MsgBox(refused, window_);
        });
        return;
    }
    if (!e->inserting) insertListed(e);
}

void FolderListings::insertListed(const std::shared_ptr<Expansion>& e) {
    e->inserting = false;
    if (!stillWanted(*e) || e->stopped) return finishExpansion(e.get());
    // One batch a turn of the event loop, so the window paints between.
    if (!e->batchEnds.empty()) {
        const std::size_t end = e->batchEnds.front();
        e->batchEnds.pop_front();
        model_->appendChildren(e->node, std::vector<TreeNodePtr>(e->rows.begin() + std::ptrdiff_t(e->inserted),
                                                                 e->rows.begin() + std::ptrdiff_t(end)));
        const std::size_t first = e->inserted;
        e->inserted = end;
        followCurrent(*e, first);
        reopenFolders(*e, first);
    }
    if (!e->batchEnds.empty()) {
        e->inserting = true;
        return QTimer::singleShot(0, this, [this, e] { insertListed(e); });
    }
    endListingProgressIfDone();
    finishExpansion(e.get());
}

void FolderListings::kindsRead(const Expansion* done, const std::vector<std::size_t>& applications,
                               const std::vector<platform::ItemIdentity>& identities) {
    const std::shared_ptr<Expansion> e = expansionOf(done);
    if (!e) return;
    e->kindsRead = true;
    // The files' identities, completed by the same calls: a file made again
    // under a row's name is told from the one the row shows.
    for (std::size_t i = 0; i < identities.size() && i < e->rows.size(); ++i)
        if (identities[i].sameItem(e->rows[i]->shown)) e->rows[i]->shown = identities[i];
    // A stopped listing's rows on screen still take their pictures.
    if (stillWanted(*e) && !applications.empty()) {
        // Rows not inserted yet take the picture with them; those shown are drawn again.
        const NodeKind k = nodeKindFor(NodeSource::Expansion, false, false, std::string(), "APPL");
        // The rows shown that changed, as spans that each stay within one
        // slice of the folder.
        std::vector<std::pair<int, int>> spans;
        for (std::size_t i : applications) {
            if (i >= e->rows.size()) break;  // beyond what a stop kept
            e->rows[i]->picture = k.picture;
            if (i >= e->inserted) continue;
            const int row = int(i);
            if (!spans.empty() && row / kRowsPerRedraw == spans.back().first / kRowsPerRedraw)
                spans.back().second = std::max(spans.back().second, row);
            else
                spans.emplace_back(row, row);
        }
        if (!spans.empty()) redrawPictures(e->node, std::move(spans), 0);
    }
    finishExpansion(e.get());
}

void FolderListings::redrawPictures(TreeNodePtr node, std::vector<std::pair<int, int>> spans, std::size_t next) {
    // Each span lies within one slice of kRowsPerRedraw rows: one a turn.
    if (next >= spans.size()) return;
    model_->childrenChanged(node, spans[next].first, spans[next].second);
    if (next + 1 < spans.size())
        QTimer::singleShot(0, this, [this, node = std::move(node), spans = std::move(spans), next]() mutable {
            redrawPictures(std::move(node), std::move(spans), next + 1);
        });
}

void FolderListings::finishExpansion(const Expansion* done) {
    const std::shared_ptr<Expansion> e = expansionOf(done);
    // Done when its worker has returned and its rows are all in, or are not wanted.
    if (!e || !e->kindsRead) return;
    if (e->live() && e->inserted < e->rows.size()) return;
    followListed(*e);
    forgetExpansion(e.get());
}

void FolderListings::dropExpansions(const TreeNode* node) {
    for (auto& e : expansions_)
        if (!node || e->node.get() == node) e->drop();
    endListingProgressIfDone();
}

void FolderListings::forgetExpansion(const Expansion* e) {
    std::erase_if(expansions_, [e](const std::shared_ptr<Expansion>& x) { return x.get() == e; });
    endListingProgressIfDone();
    if (expansions_.empty()) emit listingsSettled();
}

bool FolderListings::listingsRunning() const {
    return std::any_of(expansions_.begin(), expansions_.end(), [](const auto& e) { return e->listing(); });
}

void FolderListings::showListingProgress() {
    if (listingProgress_) return;
    // One dialog for every listing under way: its count is their rows shown.
    listingProgress_ = new WorkProgress(window_, tr("Listing"),
                                        {[this] {
                                             std::uint64_t n = 0;
                                             for (const auto& e : expansions_)
                                                 if (e->listing()) n += e->inserted;
                                             return n;
                                         },
                                         [this] {
                                             std::uint64_t n = 0;
                                             for (const auto& e : expansions_) {
                                                 if (!e->listing()) continue;
                                                 if (!e->totalKnown) return std::uint64_t(0);  // not known yet
                                                 n += e->total;
                                             }
                                             return n;
                                         },
                                         [this] { return listingText(); }});
    connect(listingProgress_, &WorkProgress::stopAsked, this, &FolderListings::stopListings);
    listingProgress_->arm();
}

QString FolderListings::listingText() const {
    std::uint64_t folders = 0, shown = 0, read = 0;
    bool reading = false;
    QString name;
    for (const auto& e : expansions_)
        if (e->listing()) {
            ++folders;
            shown += e->inserted;
            read += e->read->load(std::memory_order_relaxed);
            // Until its first rows come, a folder is being read.
            reading = reading || !e->totalKnown;
            name = e->node->text;
        }
    const QString what = folders == 1 ? QString::fromUtf8("Listing “%1”…").arg(name)
                                      : QString::fromUtf8("Listing %1 folders…").arg(folders);
    if (reading && shown == 0) return what + "\n" + QString::fromStdString(platform::itemCount(read)) + " read";
    return what + "\n" + QString::fromStdString(platform::itemCount(shown)) + " shown";
}

void FolderListings::endListingProgressIfDone() {
    if (!listingProgress_ || listingsRunning()) return;
    // Gone from the screen now; the object later, as this may run inside
    // the dialog's own signal.
    listingProgress_->dismiss();
    listingProgress_->deleteLater();
    listingProgress_ = nullptr;
}

void FolderListings::stopListings() {
    std::uint64_t shown = 0;
    bool any = false;
    for (const auto& e : expansions_)
        if (e->listing()) {
            e->stopped = true;
            e->moreRows->store(false);
            // With no row on screen yet, nothing waits for pictures: the
            // worker may skip the rest of its rows and the kinds.
            if (e->inserted == 0) e->drop();
            else {
                // Rows that never reached the screen go now; those shown stay.
                e->rows.resize(e->inserted);
                e->rows.shrink_to_fit();
                e->batchEnds.clear();
                // Their pictures still come: the worker goes on to them.
            }
            shown += e->inserted;
            any = true;
        }
    endListingProgressIfDone();
    if (!any) return;
    // Said once the stop's own event is over, so no box opens inside it.
    QTimer::singleShot(0, this, [this, shown] {
        platform::MsgBox(QString("Listing was stopped: %1 shown, the rest of the folder is not listed.")
                             .arg(QString::fromStdString(platform::itemCount(shown))),
                         window_);
    });
}

void FolderListings::letGoOfListings() {
    // Never waits: a worker still reading a slow folder is joined off this
    // thread once it comes back, and what it brings is dropped.
    for (const std::shared_ptr<Expansion>& e : expansions_) e->job.release();
    expansions_.clear();
    delete listingProgress_;
    listingProgress_ = nullptr;
}

void FolderListings::collapse(const TreeNodePtr& node) {
    if (!node) return;
    dropExpansions(node.get());
    // What the listing took goes back to the system, off this thread.
    releasedRows::release(model_->removeChildren(node));
}

std::vector<FolderListings::OpenFolder> FolderListings::openBelow(const TreeNode& node) const {
    std::vector<OpenFolder> open;
    for (const TreeNodePtr& c : node.children)
        if (c->hasExpander && view_->isExpanded(model_->indexOf(c.get()))) open.push_back({c->shown, openBelow(*c)});
    return open;
}

void FolderListings::followListed(Expansion& e) {
    if (!e.followListed.known()) return;
    const platform::ItemIdentity wanted = e.followListed;
    e.followListed = {};
    // The user pressed since, a row or empty space: what that left stays.
    const TreeNodePtr currentRow = current_.row();
    if (current_.presses() != e.pressesBefore || !currentRow || !currentRow->shown.sameItem(wanted)) return;
    if (stillWanted(e))
        for (std::size_t i = 0; i < e.inserted; ++i) {
            const TreeNodePtr& row = e.rows[i];
            if (!row->shown.sameItem(wanted)) continue;
            // Highlighted again: the window hears of it, and offers the
            // commands on it again.
            current_.take(row, false);
            return;
        }
    current_.forget();
}

void FolderListings::reopenFolders(Expansion& e, std::size_t first) {
    if (e.reopen.empty()) return;
    for (std::size_t i = first; i < e.inserted && !e.reopen.empty(); ++i) {
        const TreeNodePtr& row = e.rows[i];
        if (!row->hasExpander) continue;
        const auto open = std::find_if(e.reopen.begin(), e.reopen.end(),
                                       [&](const OpenFolder& f) { return row->shown.sameItem(f.shown); });
        if (open == e.reopen.end()) continue;
        std::vector<OpenFolder> below = std::move(open->below);
        e.reopen.erase(open);
        reopening_ = true;
        view_->setExpanded(model_->indexOf(row.get()), true);
        reopening_ = false;
        expand(row, {}, std::move(below));
    }
}

void FolderListings::followCurrent(Expansion& e, std::size_t first) {
    if (!e.follow.known()) return;
    for (std::size_t i = first; i < e.inserted; ++i) {
        const TreeNodePtr& row = e.rows[i];
        if (!row->shown.sameItem(e.follow)) continue;
        e.follow = {};
        // Highlighted again as it was, the same item: the window has no new
        // selection to hear of.
        current_.take(row, true);
        return;
    }
}

}  // namespace browser
