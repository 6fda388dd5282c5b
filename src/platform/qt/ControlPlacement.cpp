#include "platform/qt/ControlPlacement.h"

#include "platform/qt/DisplayText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>
#include <map>

namespace platform {

namespace {

// Room kept for a window's frame and title bar when it grows to the screen.
constexpr int kFrameRoom = 48;

// The room a label's text takes at the label's width.
QSize needed(const QLabel* l) {
    const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect room = l->contentsRect();
    return l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, l->text()).size() +
           (l->size() - room.size());
}

// The widest run of the text with no place to break a line at, as the
// line breaking rules find them (after a space, a hyphen, a slash...).
int widestRun(const QLabel* l) {
    const QString text = l->text();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int widest = 0;
    qsizetype from = 0;
    while (from < text.size()) {
        breaks.setPosition(from);
        qsizetype to = breaks.toNextBoundary();
        if (to <= from) to = text.size();
        widest = std::max(widest, l->fontMetrics().horizontalAdvance(text.mid(from, to - from).trimmed()));
        from = to;
    }
    return widest + (l->width() - l->contentsRect().width());
}

// A text that needs more room than its label may take is shown cut short on
// one line, with "…", and whole in its tooltip: never a part of it alone.
void cutShort(QLabel* l, QString& whole, QString& cut) {
    whole = l->text();
    l->setWordWrap(false);
    cut = l->fontMetrics().elidedText(whole, Qt::ElideRight, l->contentsRect().width());
    l->setText(cut);
    l->setToolTip(plainToolTip(whole));
}

// The height a label's text takes at a width, one line of its font at the
// least (or the `lines` it holds), with the label's own margins; rich text
// is given its font's line.
int lineNeed(const QLabel* l, int width, int lines) {
    const QSize margins = l->size() - l->contentsRect().size();
    const QFontMetrics fm = l->fontMetrics();
    int height = fm.height();
    if (lines > 1) {
        const QString each = QString("M\n").repeated(lines).chopped(1);
        height = fm.boundingRect(QRect(0, 0, width - margins.width(), 100000), int(l->alignment()), each).height();
    }
    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (!l->text().isEmpty() && !rich) {
        const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
        height =
            std::max(height, fm.boundingRect(QRect(0, 0, width - margins.width(), 100000), flags, l->text()).height());
    }
    return height + margins.height();
}

// A row that holds or frames others, or draws a picture: a label may grow over it.
bool backdrop(ControlKind kind) {
    return kind == ControlKind::Placard || kind == ControlKind::GroupBox || kind == ControlKind::TabPanel ||
           kind == ControlKind::TabPage || kind == ControlKind::Picture;
}

}  // namespace

ControlPlacement::ControlPlacement(QWidget* window, std::span<const ControlRow> rows,
                                   const std::vector<QWidget*>& widgets)
    : QObject(window), window_(window), drawn_(window->size()), windowBase_(drawn_) {
    setObjectName(QStringLiteral("ControlPlacement"));
    fixed_ = window->minimumSize() == window->maximumSize();
    rows_.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& r = rows[i];
        Row row;
        row.widget = widgets[i];
        row.holder = r.parent;
        row.place = r.place;
        if (r.parent != kOnWindow) row.origin = rows[std::size_t(r.parent)].place;
        row.kind = r.kind;
        row.flags = r.flags;
        row.reach = r.reach;
        row.lines = r.lines;
        row.tabPage = r.kind == ControlKind::TabPage;
        rows_.push_back(row);
    }
    window->installEventFilter(this);
    for (const Row& row : rows_)
        if (row.holder != kOnWindow) rows_[std::size_t(row.holder)].widget->installEventFilter(this);
    fitLines();
    for (Row& row : rows_) row.higher = row.lineHigher;
    linesHigher_ = flowDown();
    windowBase_ = QSize(drawn_.width(), drawn_.height() + linesHigher_);
    if (linesHigher_ > 0) applySize(windowBase_);
}

// A table is drawn for one font; a desktop's font may have a wider text or
// a taller line. A label on one line first widens to its text where there
// is room beside it (see below). Each label then grows to its font's line
// (or to the lines its text wraps to), into the room around it where there
// is some: down from its top, up from its bottom or both ways about its
// middle as its text is aligned, else the other ways, as long as it stays
// inside its holder and goes over no other control it did not already
// touch; the labels of one line grow alike. Where there is no room, it
// grows down and pushes what lies under it, its holder and the window with
// it, as a fitted text does. A label that holds several lines grows to them
// in its font, and only down. Labels whose text fitTexts fits are left to it.
void ControlPlacement::fitLines() {
    auto placed = [](const Row& r) {
        return QRect(r.place.left - r.leftward, r.place.top - r.rise, r.place.width + r.broader,
                     r.place.height + r.taller);
    };
    auto fits = [](const Row& r) {
        return r.kind == ControlKind::Label && !r.flags.has(ControlFlag::FitsText) && qobject_cast<QLabel*>(r.widget);
    };
    auto holderOf = [this](const Row& r) {
        if (r.holder == kOnWindow) return QRect(QPoint(0, 0), drawn_);
        const Row& h = rows_[std::size_t(r.holder)];
        const QSize size = h.tabPage ? h.widget->size() : QSize(h.place.width, h.place.height);
        return QRect(r.origin.left, r.origin.top, size.width(), size.height());
    };
    // Whether `grown`, the new place of the rows `moving`, keeps inside
    // their holder and off every control they did not already touch.
    auto roomy = [&](const Row& r, const QRect& grown, const std::vector<std::size_t>& moving) {
        if (!holderOf(r).contains(grown)) return false;
        const QRect before = placed(r);
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            const Row& other = rows_[k];
            if (&other == &r || other.holder != r.holder || backdrop(other.kind) ||
                std::find(moving.begin(), moving.end(), k) != moving.end())
                continue;
            const QRect there = placed(other);
            if (grown.intersects(there) && !before.intersects(there)) return false;
        }
        return true;
    };
    for (Row& r : rows_) r.rise = r.taller = r.lineHigher = r.leftward = r.broader = 0;
    // A text on one line wider than its place: the label widens away from
    // its alignment (to its right, to its left, or both ways about its
    // middle), else the other ways, where there is room.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        auto* l = qobject_cast<QLabel*>(r.widget);
        if (!fits(r) || l->wordWrap() || l->text().isEmpty()) continue;
        const int margins = l->width() - l->contentsRect().width();
        const int missing = l->fontMetrics().boundingRect(l->text()).width() + margins - r.place.width;
        if (missing <= 0) continue;
        const Qt::Alignment h = l->alignment() & Qt::AlignHorizontal_Mask;
        const int half = missing / 2;
        const int lefts[3][3] = {{0, missing, half}, {missing, 0, half}, {half, 0, missing}};
        const int* order = h & Qt::AlignRight ? lefts[1] : h & Qt::AlignHCenter ? lefts[2] : lefts[0];
        const QRect before = placed(r);
        for (int k = 0; k < 3; ++k) {
            const QRect grown(before.left() - order[k], before.top(), before.width() + missing, before.height());
            if (roomy(r, grown, {i})) {
                r.leftward = order[k];
                r.broader = missing;
                break;
            }
        }
    }
    std::vector<bool> done(rows_.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (done[i] || !fits(rows_[i])) continue;
        // The labels of one line (a caption and its value) grow together,
        // so that their texts stay level.
        std::vector<std::size_t> line;
        int missing = 0;
        for (std::size_t j = i; j < rows_.size(); ++j) {
            const Row& o = rows_[j];
            if (done[j] || !fits(o) || o.holder != rows_[i].holder || o.place.top != rows_[i].place.top ||
                o.place.height != rows_[i].place.height)
                continue;
            done[j] = true;
            line.push_back(j);
            missing =
                std::max(missing, lineNeed(static_cast<QLabel*>(o.widget), o.place.width, o.lines) - o.place.height);
        }
        if (missing <= 0) continue;
        const Row& first = rows_[i];
        const Qt::Alignment v = static_cast<QLabel*>(first.widget)->alignment() & Qt::AlignVertical_Mask;
        const int half = missing / 2;
        const int rises[3][3] = {{0, missing, half}, {missing, 0, half}, {half, 0, missing}};
        const int* order = v == Qt::AlignTop || first.lines > 1 ? rises[0] : v == Qt::AlignBottom ? rises[1] : rises[2];
        auto roomFor = [&](int rise) {
            for (const std::size_t m : line) {
                const QRect before = placed(rows_[m]);
                const QRect grown(before.left(), before.top() - rise, before.width(), before.height() + missing);
                if (!roomy(rows_[m], grown, line)) return false;
            }
            return true;
        };
        // A label of several lines keeps its top, its first line level with
        // its caption: it grows down only, into room or pushing.
        const int ways = first.lines > 1 ? 1 : 3;
        int k = 0;
        while (k < ways && !roomFor(order[k])) ++k;
        if (k == ways) k = 3;
        for (const std::size_t m : line) {
            if (k < 3) {
                rows_[m].rise = order[k];
                rows_[m].taller = missing;
            } else {
                rows_[m].lineHigher = missing;
            }
        }
    }
}

QSize ControlPlacement::holderBase(int holder) const {
    if (holder == kOnWindow) return windowBase_;
    const Row& h = rows_[std::size_t(holder)];
    // A tab page's size is its panel's business, never the table's: what it
    // holds keeps its place.
    if (h.tabPage) return h.widget->size();
    return {h.place.width + h.wider, h.place.height + h.higher};
}

QSize ControlPlacement::holderNow(int holder) const {
    return holder == kOnWindow ? window_->size() : rows_[std::size_t(holder)].widget->size();
}

void ControlPlacement::place() {
    if (placing_) return;
    placing_ = true;
    // Holders come before what they hold: each row sees its holder's size now.
    for (const Row& r : rows_) {
        if (r.tabPage) continue;
        const QSize grown = holderNow(r.holder) - holderBase(r.holder);
        const ControlFlags f = r.flags;
        const int left =
            r.place.left - r.origin.left - r.leftward + r.left + (f.has(ControlFlag::StaysRight) ? grown.width() : 0);
        const int top =
            r.place.top - r.origin.top - r.rise + r.down + (f.has(ControlFlag::StaysBottom) ? grown.height() : 0);
        const int width = r.place.width + r.broader + r.wider + (f.has(ControlFlag::GrowsWide) ? grown.width() : 0);
        const int height = r.place.height + r.taller + r.higher + (f.has(ControlFlag::GrowsHigh) ? grown.height() : 0);
        r.widget->setGeometry(left, top, std::max(0, width), std::max(0, height));
    }
    placing_ = false;
}

void ControlPlacement::resizeWindow(QSize size) { applySize(size + QSize(0, linesHigher_)); }

void ControlPlacement::applySize(QSize size) {
    if (fixed_) window_->setFixedSize(size);
    else
        window_->resize(size);
    place();
}

bool ControlPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) place();
    return QObject::eventFilter(watched, event);
}

int ControlPlacement::flowDown() {
    // A holder's growth is known once what it holds is placed: the rows are
    // taken from the last, and a holder always comes before what it holds.
    std::map<int, std::vector<std::size_t>> held;
    for (std::size_t i = 0; i < rows_.size(); ++i) held[rows_[i].holder].push_back(i);
    auto flowIn = [this](std::vector<std::size_t> ids) {
        // A row goes down by as much as the lowest of the grown rows that
        // end above it; the holder grows by as much as its lowest row.
        std::stable_sort(ids.begin(), ids.end(),
                         [this](std::size_t a, std::size_t b) { return rows_[a].place.top < rows_[b].place.top; });
        int growth = 0;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            Row& r = rows_[ids[k]];
            r.down = 0;
            for (std::size_t j = 0; j < k; ++j) {
                const Row& above = rows_[ids[j]];
                if (above.place.top + above.place.height <= r.place.top)
                    r.down = std::max(r.down, above.down + above.higher);
            }
            growth = std::max(growth, r.down + r.higher);
        }
        return growth;
    };
    for (int h = int(rows_.size()) - 1; h >= 0; --h) {
        auto it = held.find(h);
        if (it != held.end()) rows_[std::size_t(h)].higher += flowIn(it->second);
    }
    return flowIn(held[kOnWindow]);
}

// A label that fits its text is first set back to its table's place and
// text, then grown. A right-aligned label on one line grows to its left, as
// far as its reach. A label that wraps grows down by the lines its text
// takes, and to its right by the widest run it cannot break, keeping its
// distance to the window's right edge; what lies under it in its holder goes
// down by as much, and the holder and the window grow with it. The window
// grows only as far as the screen's free area allows: a text that would need
// more is shown cut short on one line, with "…", and whole in its tooltip.
void ControlPlacement::fitTexts() {
    windowBase_ = QSize(drawn_.width(), drawn_.height() + linesHigher_);
    for (Row& r : rows_) {
        r.left = r.wider = r.down = 0;
        r.higher = r.lineHigher;
        auto* l = qobject_cast<QLabel*>(r.widget);
        if (!l || !r.flags.has(ControlFlag::FitsText)) continue;
        l->setWordWrap(r.flags.has(ControlFlag::WordWrap));
        l->setToolTip(QString());
        if (!r.cut.isNull() && l->text() == r.cut) l->setText(r.whole);
        r.cut = QString();
        // Measured and drawn whole: a text Qt would draw as one of its
        // length variants is measured as that one alone and seems to fit.
        if (l->text().contains(QChar(0x9C))) l->setText(withoutLengthVariants(l->text()));
    }
    applySize(windowBase_);

    const QScreen* where = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRect avail = where ? where->availableGeometry() : QRect(0, 0, 1024, 768);
    const int maxWidth = std::max(drawn_.width(), avail.width() - kFrameRoom);
    const int maxHeight = std::max(drawn_.height(), avail.height() - kFrameRoom);
    int grown = 0, windowWidth = drawn_.width();
    for (Row& r : rows_) {
        auto* l = qobject_cast<QLabel*>(r.widget);
        if (!l || !r.flags.has(ControlFlag::FitsText)) continue;
        if (!l->wordWrap() && (l->alignment() & Qt::AlignRight)) {
            const int right = r.place.left + r.place.width;
            const int need = needed(l).width();
            const int allowed = right - (r.reach > 0 ? r.reach : r.place.left);
            const int width = std::min(need, allowed);
            if (width > r.place.width) {
                r.wider = width - r.place.width;
                r.left = -r.wider;
                l->setGeometry(l->x() + r.left, l->y(), width, l->height());
            }
            if (need > allowed) cutShort(l, r.whole, r.cut);
            continue;
        }
        // Only a row on the window widens it; one inside a holder keeps its width.
        const bool onWindow = r.holder == kOnWindow;
        const int rightMargin = drawn_.width() - (r.place.left + r.place.width);
        const int wide = onWindow ? std::max({l->width(), needed(l).width(), widestRun(l)}) : l->width();
        const int widthAllowed = maxWidth - rightMargin - r.place.left;
        // One that keeps its width fits only if its widest line does.
        bool cut = wide > widthAllowed || (!onWindow && std::max(needed(l).width(), widestRun(l)) > wide);
        if (!cut) {
            l->resize(wide, l->height());
            const int extra = std::max(0, needed(l).height() - l->height());
            cut = drawn_.height() + linesHigher_ + grown + extra > maxHeight;
            if (!cut) {
                windowWidth = std::max(windowWidth, r.place.left + wide + rightMargin);
                r.wider = wide - r.place.width;
                r.higher = extra;
                l->resize(l->width(), l->height() + extra);
                grown += extra;
            }
        }
        if (cut) {
            l->resize(std::min(wide, widthAllowed), r.place.height);
            r.wider = l->width() - r.place.width;
            r.higher = 0;
            cutShort(l, r.whole, r.cut);
            windowWidth = std::max(windowWidth, r.place.left + l->width() + rightMargin);
        }
    }
    const int higher = flowDown();
    windowBase_ = QSize(windowWidth, drawn_.height() + higher);
    applySize(windowBase_);
}

}  // namespace platform
