#pragma once
// What the information panel shows of an item, decided without widgets:
// the texts, the boxes, the selected owner and group, and which controls
// may be used for this kind of item.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "info/PermissionBoxes.h"
#include "platform/system/FolderItem.h"

namespace info {

class InfosSources;

struct InfosState {
    enum class Kind { File, Folder, Volume };
    Kind kind = Kind::File;

    std::string TypeInfos, FileName, CreationDate, ModifDate, FileSize, PathName;
    bool LockCB = false, MaskedCB = false, ExtensionCB = false;
    bool LockEnabled = true, MaskedEnabled = true, ExtensionEnabled = true;
    PermissionBoxes::Boxes PermCB{};
    PermissionBoxes::Boxes PermEnabled{};
    // Rows to select, by text; -1 when the name is not among the rows.
    int OwnerRow = -1, GroupRow = -1;
    bool MenusEnabled = true;
    bool EjectEnabled = false;
    bool SaveEnabled = false;
    // A folder whose size is to be summed (off the window's thread).
    bool sizePending = false;
    bool startupVolume = false;
};

class InfosPresenter {
public:
    struct Settings {
        bool FlagSizeFolder = false;
        bool FlagModify = false;
    };
    static InfosState compute(const platform::FolderItem& item, const Settings& settings, InfosSources& sources,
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
