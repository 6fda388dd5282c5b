#include "platform/qt/FolderEntriesModel.h"

#include "platform/qt/DisplayText.h"
#include "platform/system/FolderItem.h"
#include "platform/system/FolderListing.h"

#include <QApplication>
#include <QStyle>

#include <memory>

namespace platform {

FolderEntriesModel::FolderEntriesModel(QObject* parent)
    : QAbstractListModel(parent),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

void FolderEntriesModel::list(const std::string& folder, Offer offer) {
    beginResetModel();
    rows_.clear();
    endResetModel();
    lister_.start([this, folder, offer = std::move(offer)](WorkControl& control, const Job::Deliver& deliver) {
        int error = 0;
        // Execute bits are left unread: no regular file costs a call.
        const std::vector<FolderEntry> entries = FolderListing::list(FolderItem(folder), false, &error, false);
        auto rows = std::make_shared<std::vector<Row>>();
        rows->reserve(entries.size());
        for (const FolderEntry& e : entries) {
            if (control.stopRequested()) return;
            Row r{e.name, displayText(e.name), e.isDirectory};
            if (!offer || offer(r)) rows->push_back(std::move(r));
        }
        deliver([this, rows, error] {
            beginResetModel();
            rows_ = std::move(*rows);
            endResetModel();
            emit listed(error);
        });
    });
}

int FolderEntriesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FolderEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return r.shown;
    case Qt::DecorationRole: return r.isFolder ? folderIcon_ : fileIcon_;
    default: return {};
    }
}

}  // namespace platform
