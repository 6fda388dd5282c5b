/*
 * Formats counts with a comma every three digits from the right, and adds the item noun.
 */
#include "platform/system/CountText.h"

#include <cstddef>

namespace platform {

std::string groupedCount(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // For 1234567 (7 digits), commas go in at 4, then 1: "1,234,567".
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

std::string itemCount(std::uint64_t n) { return groupedCount(n) + (n == 1 ? " item" : " items"); }

}  // namespace platform
