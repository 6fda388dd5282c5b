#pragma once
// Counts as the program writes them wherever they show: "," between
// thousands whatever the locale, so that a figure reads the same in the
// browser, the search and the information panel.
#include <cstdint>
#include <string>

namespace platform {

// "0", "999", "1,000", "12,345,678".
std::string groupedCount(std::uint64_t n);
// The same followed by "item" or "items": "1 item", "1,000 items".
std::string itemCount(std::uint64_t n);

}  // namespace platform
