/*
 * Copies the saved settings into the tree's look field by field, with two values derived.
 */
#include "browser/TreeAppearance.h"

#include "app/AppSettings.h"

namespace browser {

TreeAppearance TreeAppearance::fromSettings(const app::AppSettings& s) {
    TreeAppearance a;
    a.TextFont = QString::fromStdString(s.DisplayFontName);
    a.TextSize = s.DisplayFontSize;
    // Rows stand 6 above the font: size 12 gives 18, the default height.
    a.NodeHeight = s.DisplayFontSize + 6;
    a.MacDrawTreeLines = s.FlagNodeLines;
    a.MacHighlightFullRow = s.FlagWholeLine;
    a.QuartzShading = s.FlagQuartz;
    // A chosen selection colour counts only without Quartz shading.
    a.HasSelectionColor = !s.FlagQuartz;
    a.SelectionColor = s.DisplaySelectColor;
    a.NodeOddColor = s.DisplayOddLine;
    a.NodeEvenColor = s.DisplayEvenLine;
    a.MacExpanderStyle = s.ValueExpanderNode;
    return a;
}

}  // namespace browser
