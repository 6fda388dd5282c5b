#pragma once
// What the information panel tells the main window. One object for the
// run, so the main window connects once although panels come and go.
#include <QObject>

namespace info {

class InfosEvents : public QObject {
    Q_OBJECT
public:
    static InfosEvents& instance();

signals:
    // The panel closed, whatever closed it.
    void closed();
    // A volume's "Main" group was saved: list the volumes again.
    void volumeSaved();
    // Another item's "Main" group was saved: list the last expanded node again.
    void itemSaved();
};

}  // namespace info
