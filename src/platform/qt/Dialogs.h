#pragma once
// The file dialogs the windows use, behind an interface so tests can answer
// them without a person at the screen.
#include <optional>
#include <string>

#include <QString>

class QWidget;

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A folder chosen in a sheet of `parent`, or nothing when cancelled.
    virtual std::optional<std::string> selectFolder(QWidget* parent, const QString& actionCaption,
                                                    const QString& prompt) = 0;
};

Dialogs& dialogs();
void setDialogs(Dialogs* d);

} // namespace platform
