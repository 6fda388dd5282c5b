#pragma once
// How the browser's tree looks, taken from the settings when the tree opens
// and each time the preferences are saved.
#include <QString>

#include <cstdint>

namespace app {
struct AppSettings;
}

namespace browser {

struct TreeAppearance {
    QString TextFont = "System";
    int TextSize = 12;
    int NodeHeight = 18;
    bool MacDrawTreeLines = false;
    bool MacHighlightFullRow = false;
    bool QuartzShading = false;
    bool HasSelectionColor = false;
    std::uint32_t SelectionColor = 0xCCCCCC;
    std::uint32_t NodeOddColor = 0xFFFFFF;
    std::uint32_t NodeEvenColor = 0xFFFFFF;
    int MacExpanderStyle = 0;  // 0 triangles, 1 plus and minus boxes

    static TreeAppearance fromSettings(const app::AppSettings& s);
    bool operator==(const TreeAppearance&) const = default;
};

}  // namespace browser
