#pragma once
// The binary layout of the preferences file: big-endian, no header, fields
// in a fixed order, the password field last. Pure functions over bytes so
// that every rule is testable without touching the disk.
#include "app/AppSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class PrefsCodec {
public:
    static constexpr int kFirstCurrentStamp = 135;
    // An old-layout file is patched only when it holds at least what the
    // shortest old file held (an empty font name, no launcher entry);
    // anything shorter is not a file we wrote.
    static constexpr std::size_t kShortestOldFile = 34;
    static constexpr std::size_t kMaxCountedText = 255;

    // The whole file for these settings. Fails (nullopt) instead of wrapping
    // when a counted text would not fit its length byte, or when there are
    // more launcher entries than the count byte can say.
    static std::optional<std::string> encode(const AppSettings& s, std::string_view stamp);

    // Reads what the file holds. A short or damaged file never fails: a field
    // past the end keeps its default, so a truncated file loses only its tail.
    // The password field is read only while FlagPassword is set.
    static AppSettings decode(std::string_view bytes);

    // The stamp number when the first three bytes are all digits.
    static std::optional<int> stampNumber(std::string_view bytes);

    // The patched bytes for a file in the old layout, or nullopt when the
    // file must not be touched (current stamp, not a stamp, too short).
    static std::optional<std::string> migrate(std::string_view bytes, std::string_view stamp);
};

}  // namespace app
