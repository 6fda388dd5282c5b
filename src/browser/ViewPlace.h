#pragma once
// Where the user is in the tree's view, kept while a folder is listed
// again: its rows go and come back in batches, and the view would otherwise
// fall back to the top, its scroll and its keys alike. A row a command made
// is brought into view once listed.
#include <QObject>

#include <optional>
#include <string>

class QTreeView;

namespace browser {

class TreeModel;

class ViewPlace : public QObject {
    Q_OBJECT
public:
    ViewPlace(QTreeView* view, TreeModel* model, QObject* parent);
    // Rows are about to leave for a listing again: the place now is the one
    // to come back to (the first such moment of a change counts).
    void hold();
    // A folder is about to be listed again: the row the keys are on is the
    // one they come back to (the first such moment of a change counts).
    void holdKeys();
    // The row that will show `path` is brought into view once listed.
    void reveal(const std::string& path);
    // The listings have ended: the place is given back as far as the rows allow.
    void settle();

private:
    QTreeView* view_;
    TreeModel* model_;
    std::optional<int> held_;
    // The row the keys were on, by its item and its place among its
    // folder's rows, while the listing replaces it.
    struct Keys {
        std::string path, folder;
        int row = 0;
    };
    std::optional<Keys> keys_;
    std::string reveal_;
    void placeKeys();
    void rangeChanged(int max);
    void rowsInserted();
    void showRevealed();
};

}  // namespace browser
