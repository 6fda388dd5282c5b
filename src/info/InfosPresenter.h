#pragma once
// What the information panel shows of an item, decided without widgets:
// the texts, the boxes, the selected owner and group, and which controls
// may be used for this kind of item.
//
// Every field comes from the item the panel holds: one statx of its
// descriptor, its Finder information and its folder's ".hidden" read through
// the hold, and the queries asked of the descriptor. Nothing is looked up by
// name again, so a name swapped while the panel reads can't mix two items.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "info/PermissionBoxes.h"
#include "platform/identity/FolderItem.h"
#include "platform/system/SystemError.h"

namespace platform {
class HeldItem;
}
namespace info {

class InfosSources;

struct InfosState {
    enum class Kind { File, Folder, Volume };
    Kind kind = Kind::File;

    std::string TypeInfos, fileName, CreationDate, ModifDate, FileSize, PathName;
    bool LockCB = false, MaskedCB = false, ExtensionCB = false;
    bool lockEnabled = true, maskedEnabled = true, extensionEnabled = true;
    PermissionBoxes::Boxes PermCB{};
    PermissionBoxes::Boxes permEnabled{};
    // Rows to select, by text; -1 when the name is not among the rows.
    int ownerRow = -1, groupRow = -1;
    bool menusEnabled = true;
    bool ejectEnabled = false;
    bool saveEnabled = false;
    // A folder whose size is to be summed (off the window's thread).
    bool sizePending = false;
    bool startupVolume = false;
    // Why the held item could not be read at all (nothing is shown).
    platform::SystemError unreadable;
    // The name's own bytes, as shown, for a save to compare with.
    std::string name;
};

class InfosPresenter {
public:
    struct Settings {
        bool FlagSizeFolder = false;
        bool FlagModify = false;
    };
    static InfosState compute(const platform::HeldItem& item, const Settings& settings, InfosSources& sources,
                              const std::vector<std::string>& ownerRows, const std::vector<std::string>& groupRows);

    // "Sun, Dec 13, 2026, at 22:44"; empty without a date.
    static std::string dateText(const std::optional<platform::FileTime>& when);
    // The text after the first ":" of a "Key: Value" line, blanks trimmed.
    static std::string valueOfLine(const std::string& line);
    // The four characters before a privilege field's last one; "" when short.
    static std::string privilegeCode(const std::string& field);
    // The first row whose text equals `wanted`, -1 when none does.
    static int rowOf(const std::vector<std::string>& rows, const std::string& wanted);

    static constexpr const char* kNotAvailable = "Not available\u2026";
    static constexpr const char* kCalculating = "Calculating\u2026";
};

}  // namespace info
