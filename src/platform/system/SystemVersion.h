#pragma once
// The system version the rest of the program asks about (Gestalt "sysv").
#include <cstdint>
#include <string_view>

namespace platform {

class SystemVersion {
public:
    // The version answered: 10.5, written as 0x1050 (major, minor, bug-fix
    // nibbles). The Linux layer offers what that version offered: a metadata
    // search and a Downloads folder.
    static constexpr std::int32_t kSystemVersion = 0x1050;

    static constexpr std::int16_t kNoErr = 0;
    static constexpr std::int16_t kUndefinedSelector = -5551;  // gestaltUndefSelectorErr

    // Answers the selector "sysv" with kSystemVersion; any other selector
    // leaves *response alone and answers kUndefinedSelector.
    static std::int16_t Gestalt(std::string_view selector, std::int32_t* response);
};

}  // namespace platform
