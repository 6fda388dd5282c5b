#pragma once
// The rows of a file dialog's folder. The folder is read on a thread of its
// own and its entries come to the window as one list, so a folder of any
// size costs the window a single reset and never a row at a time.
#include "platform/identity/HeldFolder.h"
#include "platform/identity/ItemIdentity.h"
#include "platform/qt/BackgroundJob.h"
#include "platform/system/SystemError.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QString>

#include <functional>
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
        // What the entry was when it was listed: a folder opened from the
        // row, or a file chosen there, must still be that item.
        ItemIdentity identity;
    };
    // Whether a row is listed; runs on the reading thread.
    using Offer = std::function<bool(const Row&)>;

    explicit FolderEntriesModel(QObject* parent = nullptr);

    // Empties the list and starts reading the held `folder` (invisible
    // entries left out), forgetting a reading still under way.
    void list(const HeldFolder& folder, Offer offer);
    // The folder asked last is still being read.
    bool reading() const { return lister_.running(); }
    const Row& row(int i) const { return rows_[std::size_t(i)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // The folder asked last is read and its rows are in; `error` says why
    // when it could not be read, else is no error.
    void listed(platform::SystemError error);

private:
    std::vector<Row> rows_;
    QIcon folderIcon_;
    QIcon fileIcon_;
    BackgroundJob lister_;
};

}  // namespace platform
