#include "info/SizeText.h"

#include "platform/system/CountText.h"

#include <cstdio>

namespace info {

std::string SizeText::fixed(double v, int decimals) {
    // snprintf follows LC_NUMERIC; the program never changes it from "C",
    // but a "," from a locale must not slip into the text.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

std::string SizeText::ConvertSize(std::uint64_t n) {
    const double d = static_cast<double>(n);
    if (n < 4096) return "4 Kb (" + platform::groupedCount(n) + " bytes)";
    if (n > (1ull << 30)) return fixed(d / 1073741824.0, 2) + " Gb";
    if (n > (1ull << 20)) return fixed(d / 1048576.0, 2) + " Mb";
    return fixed(d / 1024.0 + 2, 1) + " Kb (" + platform::groupedCount(n) + " bytes)";
}

}  // namespace info
