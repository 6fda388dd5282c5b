#pragma once
// The size texts of the information panel.
#include <cstdint>
#include <string>

namespace info {

class SizeText {
public:
    // "4 Kb (n bytes)" below 4,096 bytes; "x.x Kb (n bytes)" up to 2^20
    // (the figure is n / 1024 plus 2, as the panel always showed it);
    // "x.xx Mb" up to 2^30; "x.xx Gb" above.
    static std::string ConvertSize(std::uint64_t n);
    // Fixed decimals with "." whatever the locale, no thousands separator.
    static std::string fixed(double v, int decimals);
};

}  // namespace info
