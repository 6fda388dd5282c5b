#pragma once
// Every stored setting of the program, with the defaults a new preferences
// file gets. Plain data: the codec, the application object and the tests
// share it.
#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct AppSettings {
    std::int32_t DisplayFontSize = 12;
    std::string DisplayFontName = "System";
    bool FlagNodeLines = true;
    bool FlagWholeLine = true;
    bool FlagQuartz = true;
    std::uint32_t DisplaySelectColor = 0x999999;
    std::uint32_t DisplayOddLine = 0xFFFFFF;
    std::uint32_t DisplayEvenLine = 0xFFFFFF;
    std::int32_t ValueExpanderNode = 0;
    std::int32_t NodeActionFolder = 1;
    bool FlagInvisible = false;
    bool FlagModify = false;
    bool FlagShellPath = false;
    bool FlagSizeFolder = false;
    std::vector<std::string> ArrayLaunch;
    bool FlagDelete = false;
    bool FlagSoundVolume = true;
    bool FlagUpdateVolume = true;
    std::int32_t ValueDataHexa = 0;
    bool FlagInfoDrawer = true;
    bool FlagHexaDrawer = true;
    std::int16_t SizeMaxHexa = 1000;
    bool FlagUpdate = true;
    bool FlagPassword = false;
    bool FlagLimitHexa = true;
    // The stored password field as it stands in the file: a salted hash
    // record, never the password itself (see PasswordRecord).
    std::string UserPwd;

    bool operator==(const AppSettings&) const = default;
};

}  // namespace app
