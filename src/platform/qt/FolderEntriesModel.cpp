#include "platform/qt/FolderEntriesModel.h"

#include <QApplication>
#include <QStyle>

namespace platform {

FolderEntriesModel::FolderEntriesModel(QObject* parent)
    : QAbstractListModel(parent),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      fileIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

void FolderEntriesModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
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
