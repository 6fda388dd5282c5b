/*
 * Lists a folder's entries in a list model. list() empties the rows at once, then a background job
 * reads the folder, builds a Row for each entry with its shown text, keeps those the offer
 * accepts, and hands them back to replace the rows in one reset before emitting listed(). rowCount
 * and data serve those rows to a view, with a folder or file icon.
 */
#include "platform/qt/FolderEntriesModel.h"

#include "platform/qt/DisplayText.h"
#include "platform/walking/FolderListing.h"

#include <QApplication>
#include <QStyle>

#include <utility>

namespace platform {

FolderEntriesModel::FolderEntriesModel(QObject* parent)
    : QAbstractListModel(parent),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

void FolderEntriesModel::list(const HeldFolder& folder, Offer offer) {
    // The former folder's rows go before reading starts, so none is shown or opened while the new
    // one is read.
    beginResetModel();
    rows_.clear();
    endResetModel();
    // Listed: the rows offered, and why the folder was not read (none: read).
    struct Listing {
        std::vector<Row> rows;
        SystemError error;
    };
    lister_.run(
        [folder = folder.duplicate(), offer = std::move(offer)](WorkControl& control) {
            Listing listing;
            // Execute bits are left unread: no regular file costs a call.
            const std::vector<FolderEntry> entries = FolderListing::list(folder, false, &listing.error, false);
            listing.rows.reserve(entries.size());
            for (const FolderEntry& e : entries) {
                // Stopped only when let go of: what is made is never given.
                if (control.stopRequested()) break;
                Row r{e.name, displayText(e.name), e.isDirectory, e.identity};
                if (!offer || offer(r)) listing.rows.push_back(std::move(r));
            }
            return listing;
        },
        [this](Listing listing) {
            // The rows are in before listed() is emitted, so its slots already see them through
            // rowCount and data.
            beginResetModel();
            rows_ = std::move(listing.rows);
            endResetModel();
            emit listed(listing.error);
        });
}

// A flat list: only the invisible root has rows, and every valid parent has none.
int FolderEntriesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FolderEntriesModel::data(const QModelIndex& index, int role) const {
    // An index past the rows gets an empty value instead of reading beyond the vector.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return r.shown;
    case Qt::DecorationRole: return r.isFolder ? folderIcon_ : fileIcon_;
    default: return {};
    }
}

}  // namespace platform
