// The information panel builds the controls it always had, in the same
// places, with the same texts and first states, in both presentations.
#include "info/InfosContent.h"
#include "panels/PanelHost.h"
#include "platform/identity/HeldItem.h"
#include "platform/qt/WrappedText.h"
#include "support/CoreTestSupport.h"
#include "support/Fakes.h"
#include "support/ScratchFolder.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTextLayout>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

TEST(InfosContentControls, ThePanelHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "drawer");
        info::InfosContent panel(panels::PanelHost{}, floating);
        const std::string built = widgettree::dump(&panel);
        const std::string file = floating ? "InfosContentFloating.controls" : "InfosContentDrawer.controls";
        EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, file, built));
    }
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control, in both presentations.
TEST(InfosContentControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "drawer");
        info::InfosContent panel(panels::PanelHost{}, floating);
        EXPECT_EQ(textfit::faults(&panel), std::vector<std::string>{});
        // The widest values an item shows in those places.
        panel.TypeInfos->setText("Volume (fuse.exfat)");
        panel.CreationDate->setText("Wed, May 31, 2026, at 23:59");
        panel.ModifDate->setText("Wed, May 31, 2026, at 23:59");
        panel.FileSize->setText("2047.99 Gb used on 2047.99 Gb");
        EXPECT_EQ(textfit::faults(&panel), std::vector<std::string>{}) << "with values";
    }
}

namespace {

// The lines a text takes in a label's font at its width, broken as `mode` says.
int linesOf(const QLabel* l, const std::string& text, QTextOption::WrapMode mode) {
    QTextLayout layout(QString::fromStdString(text), l->font());
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(l->contentsRect().width());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// A folder's path, the item's location, shows whole in the label's two
// lines in each desktop's font, broken after a slash or a space, or
// anywhere in a name wider than a line; one that needs more lines shows its
// start and its end with "…" between, and the whole in its tooltip.
TEST(InfosContentControls, ALongLocationShowsWholeOrCutInItsMiddle) {
    TestDesktop desktop;
    // A short place to start from, for a name wider than a line to fit in
    // the label's two lines after it.
    testsupport::ScratchFolder tmp("v", "/tmp");
    constexpr auto kWords = QTextOption::WrapAtWordBoundaryOrAnywhere;
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "drawer");
        info::InfosContent panel(panels::PanelHost{}, floating);
        const QLabel* label = panel.PathName;
        // Each case is made in the font of the run, to need its lines there.
        const std::string base = tmp / (floating ? "f" : "d");
        // Two lines as lines break, and three even where a line may break
        // anywhere: the longest folder on the way below two lines, and the
        // first that needs three.
        const std::string all = base +
                                "/Documents/Clients/Northwind Traders/Quarterly reports/2026/March/Drafts/Kept/"
                                "Old versions/Signed copies/Scans/Letters";
        std::string twoLines, threeLines;
        for (std::size_t n = base.size() + 2; n <= all.size() && threeLines.empty(); ++n) {
            const std::string folder = all.substr(0, n);
            if (folder.back() == '/') continue;
            const int lines = linesOf(label, folder, kWords);
            if (lines == 2) twoLines = folder;
            if (lines == 3 && linesOf(label, folder, QTextOption::WrapAnywhere) == 3) threeLines = folder;
        }
        std::string longName = "Quarterly_reports";
        const char* const more = "_of_Northwind_Traders_for_the_year_2026";
        for (const char* m = more; *m && label->fontMetrics().horizontalAdvance(QString::fromStdString(longName)) <=
                                             label->contentsRect().width();
             ++m)
            longName += *m;
        const std::string longComponent = base + "/" + longName;
        ASSERT_FALSE(twoLines.empty());
        ASSERT_FALSE(threeLines.empty());
        ASSERT_EQ(linesOf(label, longComponent, QTextOption::WrapAnywhere), 2)
            << longComponent << ": the name fills the second line, and no more";
        const struct {
            const char* what;
            std::string folder;
            bool whole;
        } cases[] = {
            {"two lines", twoLines, true},
            {"three lines", threeLines, false},
            {"a name wider than a line", longComponent, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::create_directories(c.folder);
            ASSERT_TRUE(coretest::writeFile(c.folder + "/item.txt", "x"));
            panel.DisplayInfos(platform::HeldItem::byPath(platform::FolderItem(c.folder + "/item.txt")));
            EXPECT_EQ(textfit::faults(&panel), std::vector<std::string>{});
            const QString path = QString::fromStdString(c.folder);
            const QString text = label->text();
            EXPECT_LE(text.count('\n'), 1) << "two lines at most";
            if (c.whole) {
                EXPECT_EQ(QString(text).remove('\n'), path);
                EXPECT_TRUE(label->toolTip().isEmpty());
            } else {
                EXPECT_EQ(label->toolTip(), path);
                const qsizetype cut = text.indexOf(QChar(0x2026));
                EXPECT_GT(cut, 0) << text.toStdString();
                if (cut > 0) {
                    EXPECT_TRUE(path.startsWith(QString(text.left(cut)).remove('\n'))) << text.toStdString();
                    EXPECT_TRUE(path.endsWith(text.mid(cut + 1))) << text.toStdString();
                    EXPECT_GT(text.size(), path.size() / 2) << "the label's lines are used";
                }
            }
        }
    }
}

// A location broken anywhere to fill the label's lines can end a fraction of
// a pixel past the label's width, as Qt allows there; the label, which the
// mouse can select, breaks such a line again between words and shows three
// lines in the room of two. Seen with a scratch folder's random name in
// DejaVu Sans: "/tmp/v-aM5M2C/d/Quarterly_r" + "eports_of_Northwin". Many such
// names, each in the font of the run, must take no more lines than the
// label has.
TEST(InfosContentControls, AWrappedLocationTakesNoMoreLinesThanItsLabelHas) {
    TestDesktop desktop;
    info::InfosContent panel(panels::PanelHost{}, false);
    QLabel* label = panel.PathName;
    const int width = label->contentsRect().width();
    const int room = label->contentsRect().height();
    std::mt19937 names(1);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> tooTall;
    for (int n = 0; n < 3000; ++n) {
        std::string folder = "/tmp/v-";
        for (int i = 0; i < 6; ++i) folder += letters[names() % letters.size()];
        folder += "/d/";
        // A name just wider than a line, so that it must break inside itself.
        std::string name = "Quarterly_reports";
        for (const char* m = "_of_Northwind_Traders_for_the_year_2026";
             *m && label->fontMetrics().horizontalAdvance(QString::fromStdString(name)) <= width; ++m)
            name += *m;
        const QString location = QString::fromStdString(folder + name);
        const platform::WrappedText w = platform::wrapWithin(location, label->font(), width, 2);
        label->setText(w.shown);
        if (label->heightForWidth(width) > room || !textfit::faults(&panel).empty())
            tooTall.push_back(w.shown.toStdString());
    }
    EXPECT_EQ(tooTall, std::vector<std::string>{});
}
