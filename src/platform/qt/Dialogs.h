#pragma once
// The file dialogs the windows use, behind an interface so tests can answer
// them without a person at the screen.
#include <cstdint>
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
    // An application chosen in an application-modal chooser opened on
    // `initialFolder`, offering folders, desktop entries and executables; or
    // nothing when cancelled.
    virtual std::optional<std::string> chooseApplication(QWidget* parent, const QString& actionCaption,
                                                         const QString& prompt, const std::string& initialFolder) = 0;
    // A colour (0xRRGGBB) picked starting from `initial`, or nothing when
    // the picker was dismissed.
    virtual std::optional<std::uint32_t> selectColor(QWidget* parent, std::uint32_t initial, const QString& prompt) = 0;
    // A file name chosen in a save sheet of `parent` (the path, bytes), or
    // nothing when cancelled. `mimeFilter` names the kind of file offered
    // ("text/plain"); `suggestedName` fills the name field; the dialog opens
    // on `folder`, whatever folder another dialog showed last.
    virtual std::optional<std::string> saveFile(QWidget* parent, const QString& actionCaption, const QString& prompt,
                                                const QString& mimeFilter, const QString& suggestedName,
                                                const std::string& folder) = 0;
};

Dialogs& dialogs();
void setDialogs(Dialogs* d);

}  // namespace platform
