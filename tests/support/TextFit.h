#pragma once
// Whether a window shows what it holds whole, in the fonts it is drawn with:
// each visible label's text inside its label, each button's and check box's
// text inside its button, no control outside what holds it or the window,
// and no two controls over each other. Window tests run it under each font
// set of the build (tests/CMakeLists.txt), so a row drawn for one font's
// line cannot cut the text of another.
//
// A label cut short by design, with "…" and its whole text in its tooltip
// (ControlPlacement::fitTexts), counts as fitting; one cut in its middle
// (a location) must fit as it is shown.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace textfit {

namespace detail {

inline std::string nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString();
}

inline QRect inRoot(const QWidget* w, const QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

// What a compound control makes of itself is Qt's, not the window's.
inline bool compound(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QAbstractButton*>(w);
}

// A control that only holds or frames others, or draws a picture: others
// may lie over it by design.
inline bool backdrop(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().isEmpty();
    if (qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w)) return true;
    if (compound(w)) return false;
    const QString kind = w->metaObject()->className();
    return kind == "QFrame" || kind == "QWidget" || !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

inline bool elidedByDesign(const QLabel* l) { return l->text().endsWith(QChar(0x2026)) && !l->toolTip().isEmpty(); }

// The room a label's text takes, laid out as the label lays it out.
inline QSize textSize(const QLabel* l) {
    const QRect room = l->contentsRect();
    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        if (l->wordWrap()) doc.setTextWidth(room.width());
        return {int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height()))};
    }
    // A text with U+009C is drawn as the first of its variants that fits:
    // the longest is the one that must.
    const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextLongestVariant;
    QSize size = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, l->text()).size();
    // A label the mouse can select lays its text out as a document does,
    // which breaks a line between words only: a run wider than the label
    // runs out of it, where a label drawn plainly breaks it anywhere.
    if (l->wordWrap() && (l->textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, l->text());
        for (qsizetype from = 0, to = 0; from < l->text().size(); from = to) {
            breaks.setPosition(from);
            to = breaks.toNextBoundary();
            if (to <= from) to = l->text().size();
            const QString run = l->text().mid(from, to - from).trimmed();
            size.setWidth(std::max(size.width(), l->fontMetrics().horizontalAdvance(run)));
        }
    }
    return size;
}

inline QString shown(const QAbstractButton* b) {
    QString t = b->text();
    return t.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace(QChar(1), QChar('&'));
}

// The room a button's text has: a push or tool button's width less the
// style's margins and frame, a check box's or radio button's room beside
// its mark.
inline QSize buttonRoom(const QAbstractButton* b) {
    const QStyle* s = b->style();
    if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.rect = b->rect();
        opt.text = b->text();
        const bool check = qobject_cast<const QCheckBox*>(b) != nullptr;
        return s->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b).size();
    }
    // A tool button draws its text inside its frame alone.
    const int margin = qobject_cast<const QToolButton*>(b) ? 0 : s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    const int frame = 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    int width = b->width() - margin - frame;
    if (!b->icon().isNull()) width -= b->iconSize().width() + 4;
    // The line is centred on the button, over its frame if need be.
    return {width, b->height()};
}

inline void walk(const QWidget* w, const QWidget* root, std::vector<const QWidget*>& out) {
    // A tab panel's own parts are Qt's; what its pages hold is the window's,
    // each page's controls inside the page as the panel sizes it, the pages
    // not shown now as well as the one that is.
    if (auto* t = qobject_cast<const QTabWidget*>(w)) {
        for (int i = 0; i < t->count(); ++i) walk(t->widget(i), t->widget(i), out);
        return;
    }
    for (const QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || !c->isVisibleTo(root)) continue;
        out.push_back(c);
        if (!compound(c)) walk(c, root, out);
    }
}

// The tab page a control lies in, or none: the pages share their place.
inline const QWidget* pageOf(const QWidget* w) {
    for (; w && w->parentWidget(); w = w->parentWidget())
        if (qobject_cast<const QTabWidget*>(w->parentWidget()->parentWidget()) &&
            QString(w->parentWidget()->metaObject()->className()) == "QStackedWidget")
            return w;
    return nullptr;
}

// Where a control shows something, in `root`'s coordinates: a label's text
// as its alignment places it (what lies around the text is free), any other
// control's whole place. With `ink`, a label on one line is taken as the
// ink of its characters, not its font's whole line: two lines of text may
// stand closer than the font's line spacing as long as no character of one
// touches the other's.
inline QRect shownPlace(const QWidget* w, const QWidget* root, bool ink = false) {
    QRect place = inRoot(w, root);
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) {
        const QRect room = l->contentsRect().translated(place.topLeft());
        const QSize text = textSize(l).boundedTo(room.size());
        place = QStyle::alignedRect(l->layoutDirection(), l->alignment(), text, room);
        const bool oneLine = !l->wordWrap() && !l->text().contains('\n') && !Qt::mightBeRichText(l->text());
        if (ink && oneLine) {
            const QFontMetrics fm = l->fontMetrics();
            place = fm.tightBoundingRect(l->text()).translated(place.left(), place.top() + fm.ascent());
        }
    }
    return place;
}

}  // namespace detail

// Every text not shown whole and every control out of place or over
// another, one line each; none when the window shows all it holds.
inline std::vector<std::string> faults(const QWidget* root) {
    using namespace detail;
    std::vector<std::string> out;
    auto note = [&](const QWidget* c, const QString& why) { out.push_back(nameOf(c) + ": " + why.toStdString()); };
    auto size = [](QSize need, QSize has) {
        return QString("needs %1x%2, has %3x%4")
            .arg(need.width())
            .arg(need.height())
            .arg(has.width())
            .arg(has.height());
    };
    std::vector<const QWidget*> shownControls;
    walk(root, root, shownControls);
    for (const QWidget* c : shownControls) {
        const QWidget* holder = c->parentWidget();
        // A tab page is its panel's; what it holds stays inside the page.
        if (!QRect(QPoint(0, 0), holder->size()).contains(c->geometry()))
            note(c, QString("lies outside %1").arg(QString::fromStdString(nameOf(holder))));
        if (auto* l = qobject_cast<const QLabel*>(c)) {
            if (l->text().isEmpty() || elidedByDesign(l)) continue;
            const QSize need = textSize(l), has = l->contentsRect().size();
            if (need.width() > has.width() || need.height() > has.height()) note(l, "text " + size(need, has));
        } else if (auto* b = qobject_cast<const QAbstractButton*>(c)) {
            if (b->text().isEmpty()) continue;
            const QSize need(b->fontMetrics().horizontalAdvance(shown(b)), b->fontMetrics().height());
            const QSize has = buttonRoom(b);
            if (need.width() > has.width() || need.height() > has.height()) note(b, "text " + size(need, has));
        }
    }
    for (std::size_t i = 0; i < shownControls.size(); ++i) {
        const QWidget* a = shownControls[i];
        if (backdrop(a)) continue;
        for (std::size_t j = i + 1; j < shownControls.size(); ++j) {
            const QWidget* b = shownControls[j];
            if (backdrop(b) || a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            if (pageOf(a) != pageOf(b)) continue;
            const bool texts = qobject_cast<const QLabel*>(a) && qobject_cast<const QLabel*>(b);
            if (shownPlace(a, root, texts).intersects(shownPlace(b, root, texts)))
                out.push_back(nameOf(a) + ": lies over " + nameOf(b));
        }
    }
    return out;
}

}  // namespace textfit
