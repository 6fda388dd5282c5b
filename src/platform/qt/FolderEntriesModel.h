#pragma once
// The rows of the save dialog's folder: its entries, as one list handed
// over whole, so a folder of any size costs the window a single reset and
// never a row at a time.
#include <QAbstractListModel>
#include <QIcon>
#include <QString>

#include <string>
#include <vector>

namespace platform {

class FolderEntriesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        std::string name;  // the entry's bytes
        QString shown;
        bool isFolder = false;
    };

    explicit FolderEntriesModel(QObject* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const Row& row(int i) const { return rows_[std::size_t(i)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> rows_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

}  // namespace platform
