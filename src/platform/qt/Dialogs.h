#pragma once
// The file dialogs the windows use, behind an interface so tests can answer
// them without a person at the screen.
#include "platform/identity/ChosenEntry.h"
#include "platform/identity/HeldFolder.h"

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

class QWidget;

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Every chooser hands back what it listed, held: the place a command
    // then acts on is the one the person saw, whatever its path leads to by
    // the time the dialog closes.
    //
    // A folder chosen in a sheet of `parent`, held as the chooser listed it,
    // or nothing when cancelled.
    virtual std::optional<HeldFolder> selectFolder(QWidget* parent, const QString& actionCaption,
                                                   const QString& prompt) = 0;
    // An application chosen in an application-modal chooser opened on
    // `initialFolder`, offering folders, desktop entries and executables: its
    // name in the folder held and the identity its row listed; or nothing
    // when cancelled.
    virtual std::optional<ChosenEntry> chooseApplication(QWidget* parent, const QString& actionCaption,
                                                         const QString& prompt, const std::string& initialFolder) = 0;
    // A colour (0xRRGGBB) picked starting from `initial`, or nothing when
    // the picker was dismissed.
    virtual std::optional<std::uint32_t> selectColor(QWidget* parent, std::uint32_t initial, const QString& prompt) = 0;
    // A file name chosen in a save sheet of `parent`: the name (bytes) in the
    // folder the sheet listed, held, and the file there the person agreed
    // to replace; or nothing when cancelled. `mimeFilter` names the kind of
    // file offered ("text/plain"); `suggestedName` fills the name field; the
    // dialog opens on the held `folder`, whatever another dialog showed last.
    virtual std::optional<ChosenEntry> saveFile(QWidget* parent, const QString& actionCaption, const QString& prompt,
                                                const QString& mimeFilter, const QString& suggestedName,
                                                const HeldFolder& folder) = 0;
};

Dialogs& dialogs();
void setDialogs(Dialogs* d);

}  // namespace platform
