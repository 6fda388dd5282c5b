// The download window's texts fit their places in the fonts of this machine,
// whatever the versions file lists as the offered version and date.
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "update/UpdateWindow.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace {

struct Offer {
    const char* name;
    const char* version;
    const char* date;
};

const Offer kOffers[] = {
    {"ADate", "v2.0.0", "3 January 2012"},
    {"ALongSentence", "v2.0.0", "Wednesday 3 January 2012, in the evening, at the latest by the end of the week"},
    {"ALongVersion", "v10.12.1b7", "2012-01-03"},
    {"ALongUnbrokenText", "v2.0.0", "2012-01-03T12:00:00+01:00/Wednesday-3-January-2012-in-the-evening"},
};

void PrintTo(const Offer& c, std::ostream* os) { *os << c.name; }

class UpdateWindowLayoutOffer : public ::testing::TestWithParam<Offer> {};

TEST_P(UpdateWindowLayoutOffer, EveryTextFitsWhateverTheOfferedDate) {
    TestDesktop desktop;
    const Offer& o = GetParam();
    update::UpdateWindow w(o.version, o.date);
    // The amounts as a download of the largest release shows them.
    w.DownloadInfos->setText("2147.48 / 2147.48 Mb");
    w.DownloadInfos->setVisible(true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.NewVersTxt->text(), QString(o.version) + " - " + o.date) << "shown whole, as listed";
    EXPECT_EQ(textfit::faults(&w), std::vector<std::string>{});
    EXPECT_GE(w.width(), 534);
    EXPECT_GE(w.height(), 273);
    if (std::string(o.date) == "3 January 2012") {
        EXPECT_EQ(w.size(), QSize(534, 273)) << "an ordinary offer keeps the window's size";
    }
}

INSTANTIATE_TEST_SUITE_P(Offers, UpdateWindowLayoutOffer, ::testing::ValuesIn(kOffers),
                         [](const auto& info) { return std::string(info.param.name); });

QString manyWords() {
    QString words;
    for (int i = 0; i < 400; ++i) words += "word" + QString::number(i) + " ";
    return words.trimmed();
}

QString oneLongWord() { return QString(2000, QChar('W')); }

struct OutsideOffer {
    const char* name;
    QString (*version)();
    QString (*date)();
};

void PrintTo(const OutsideOffer& o, std::ostream* os) { *os << o.name; }

const OutsideOffer kOutsideOffers[] = {
    {"ADateOfManyWords", [] { return QString("v2.0.0"); }, &manyWords},
    {"ADateOfOneLongWord", [] { return QString("v2.0.0"); }, &oneLongWord},
    {"AVersionOfOneLongWord", &oneLongWord, &manyWords},
};

class UpdateWindowLayoutOutsideOffer : public ::testing::TestWithParam<OutsideOffer> {};

// The versions file comes from outside: however long its texts, the window
// fits the screen's free area with its buttons inside, and a text not shown
// whole has it whole in its tooltip.
TEST_P(UpdateWindowLayoutOutsideOffer, OutsideTextsNeverPushTheWindowOffTheScreen) {
    TestDesktop desktop;
    const QString version = GetParam().version(), date = GetParam().date();
    update::UpdateWindow w(version, date);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect avail = w.screen()->availableGeometry();
    SCOPED_TRACE(QString("%1 x %2 on %3 x %4")
                     .arg(w.width())
                     .arg(w.height())
                     .arg(avail.width())
                     .arg(avail.height())
                     .toStdString());
    EXPECT_LE(w.frameGeometry().width(), avail.width());
    EXPECT_LE(w.frameGeometry().height(), avail.height());
    for (const QWidget* b : {static_cast<QWidget*>(w.CancelBtn), static_cast<QWidget*>(w.DownloadBtn)})
        EXPECT_TRUE(QRect(QPoint(0, 0), w.size()).contains(b->geometry())) << b->objectName().toStdString();
    const QString whole = version + " - " + date;
    EXPECT_TRUE(w.NewVersTxt->text() == whole || w.NewVersTxt->toolTip() == whole) << "the text is there whole";
    EXPECT_EQ(textfit::faults(&w), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Offers, UpdateWindowLayoutOutsideOffer, ::testing::ValuesIn(kOutsideOffers),
                         [](const auto& info) { return std::string(info.param.name); });

// What a tooltip shows: Qt takes a text that looks like markup as rich text.
QString shownTooltip(const QString& tip) {
    QTextDocument d;
    if (Qt::mightBeRichText(tip)) d.setHtml(tip);
    else
        d.setPlainText(tip);
    return d.toPlainText();
}

// Texts the versions file may hold that the layout took for something else:
// line separators, which Qt breaks lines at; a run with no space to break at
// after words that wrap; markup, in the tooltip of a text cut short. Each
// value is shown on the lines its place gives it, whole or cut short with
// "…" and whole in a tooltip that shows it as the characters it is made of.
TEST(UpdateWindowLayout, OutsideTextsAreShownAsTheCharactersTheyAreMadeOf) {
    TestDesktop desktop;
    const QString separators = QString("3") + QChar(0x2028) + "January" + QChar(0x2029) + "2012" + QChar(0x0085) + "!";
    const QString spacedThenRun = "Wednesday 3 January 2012 " + QString(1680, QChar('W'));
    const QString markup = "<b>3 January</b> <a href='x'>2012</a> " + QString(1680, QChar('M'));
    // Runs that each fit a line but the last, between each kind of place a
    // line may break at: the label wraps the first ones, so the run too wide
    // for any line must still be seen as cut.
    std::vector<QString> dates{separators, spacedThenRun, markup};
    for (const QChar between : {QChar(' '), QChar('-'), QChar('/'), QChar('\t'), QChar(0x200B), QChar(0x3000),
                                QChar(0x00AD), QChar(0x2014), QChar(',')})
        dates.push_back(QString(3, QChar('a')) + between + QString(47, QChar('b')) + between + QString(42, QChar('c')) +
                        between + QString(1680, QChar('d')));
    for (const QString& date : dates) {
        SCOPED_TRACE(date.left(60).toStdString());
        update::UpdateWindow w("v2.0.0", date);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QString whole = "v2.0.0 - " + date;
        const QLabel* l = w.NewVersTxt;
        const QString text = l->text();
        for (const QChar c : {QChar(0x2028), QChar(0x2029), QChar(0x0085), QChar('\n')})
            EXPECT_FALSE(text.contains(c)) << "no character Qt breaks a line at is drawn as a break";
        if (!l->toolTip().isEmpty()) {
            EXPECT_TRUE(text.endsWith(QChar(0x2026))) << "a text cut short ends in an ellipsis";
            EXPECT_EQ(shownTooltip(l->toolTip()), whole) << "its tooltip holds it whole, as plain text";
        } else {
            QString marked = whole;
            for (QChar& c : marked)
                if (c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085)) c = QChar(0x2424);
            EXPECT_EQ(text, marked) << "whole, each line break shown as a mark";
        }
        // Drawn on as many lines as its place is high, no more.
        const QFontMetrics fm = l->fontMetrics();
        const QRect lines = fm.boundingRect(QRect(0, 0, l->contentsRect().width(), 100000),
                                            int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0), text);
        EXPECT_LE(lines.height(), l->contentsRect().height());
        EXPECT_LE(lines.width(), l->contentsRect().width());
        if (date == separators) {
            // The mark may come from a fallback font with a taller line than
            // the label's own: one line is as high as the taller of the two.
            const int markLine =
                fm.boundingRect(QRect(0, 0, 100000, 100000), int(l->alignment()), QString(QChar(0x2424))).height();
            EXPECT_EQ(lines.height(), std::max(fm.height(), markLine)) << "one line";
        }
        EXPECT_EQ(textfit::faults(&w), std::vector<std::string>{});
        w.hide();
    }
}

// U+009C (bytes C2 9C in the versions file) is a character Qt takes as the
// separator of a text's length variants, of which it draws only the first
// that fits, measured so too: a date of runs of 3, 47, 42 and 1,680
// characters was shown as its 42-character run alone, with no "…" and no
// tooltip. Each character of the date is shown, in the label or, cut short
// with "…", in its tooltip.
TEST(UpdateWindowLayout, EveryCharacterOfTheDateIsShown) {
    TestDesktop desktop;
    const std::string a(3, 'a'), b(47, 'b'), c(42, 'c'), d(1680, 'd');
    const std::string st = "\xC2\x9C";  // U+009C in UTF-8
    for (const std::string& bytes :
         {a + " " + b + st + c + st + d, a + st + b + st + c + st + d, a + " " + b + " " + c + st + d, a + st + b}) {
        SCOPED_TRACE(bytes.substr(0, 60));
        // As the main window hands on what the versions file holds.
        update::UpdateWindow w("v2.0.0", QString::fromStdString(bytes));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QLabel* l = w.NewVersTxt;
        const bool cut = !l->toolTip().isEmpty();
        const QString shown = cut ? shownTooltip(l->toolTip()) : l->text();
        if (cut) {
            EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << "a text cut short ends in an ellipsis";
        }
        for (const QString& s : {l->text(), l->toolTip()})
            EXPECT_FALSE(s.contains(QChar(0x9C))) << "no text is drawn as one of its variants";
        // Every run, in its order, each separator shown as a character.
        EXPECT_EQ(shown.size(), qsizetype(std::string("v2.0.0 - ").size() + QString::fromStdString(bytes).size()));
        const auto at = [&](const std::string& run, qsizetype from) {
            return shown.indexOf(QString::fromStdString(run), from);
        };
        qsizetype from = 0;
        for (const std::string* run : {&a, &b, &c, &d}) {
            if (bytes.find(*run) == std::string::npos) continue;
            const qsizetype found = at(*run, from);
            EXPECT_GE(found, from) << run->size() << " characters gone";
            from = found + 1;
        }
        EXPECT_EQ(textfit::faults(&w), std::vector<std::string>{});
        w.hide();
    }
}

// The first row of dark pixels of a label's text, in window coordinates.
int textTop(QLabel* l, const QWidget* window) {
    const QImage img = l->grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100)
                return l->mapTo(window, QPoint(0, 0)).y() + y / int(img.devicePixelRatio());
    return -1;
}

TEST(UpdateWindowLayout, CaptionsAndTheirValuesShareTheirFirstLine) {
    TestDesktop desktop;
    update::UpdateWindow w("v2.0.0", "3 January 2012");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int captionTop = textTop(w.findChild<QLabel*>("StaticText2"), &w);
    ASSERT_GE(captionTop, 0);
    EXPECT_NEAR(captionTop, textTop(w.VersTxt, &w), 1);
    EXPECT_NEAR(textTop(w.findChild<QLabel*>("StaticText3"), &w), textTop(w.NewVersTxt, &w), 1);
}

}  // namespace
