/*
 * Builds a window's controls from its control table and hands their placing to ControlPlacement.
 * build checks the table's order, then for each row makes the control inside its holder's
 * already-built control, names it and applies its font, ink, alignment and flags, keeping the
 * controls in the rows' order so an id indexes them. Only once every row is built does it create
 * the placement and place everything once. fitTexts and resizeWindow just pass through to that
 * placement.
 */
#include "platform/qt/ControlSet.h"

#include "platform/qt/ControlPlacement.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <stdexcept>

namespace platform {

namespace {

// A row without a text gets an empty string, not a failure.
QString textOf(const ControlRow& row) { return row.text ? QString::fromUtf8(row.text) : QString(); }

QStringList rowsOf(const ControlRow& row) {
    QStringList out;
    for (const char* r : row.rows) out << QString::fromUtf8(r);
    return out;
}

// Makes the control of each kind inside `parent`. It throws logic_error for a tab page whose
// holder is not a tab panel, for an Own row the maker leaves without a control, and for a kind it
// does not know.
QWidget* make(const ControlRow& row, QWidget* parent, const ControlSet::OwnMaker& makeOwn) {
    switch (row.kind) {
    case ControlKind::Label: {
        auto* l = new QLabel(parent);
        // Keeps a text such as "<b>" shown as its characters rather than read as markup.
        if (row.flags.has(ControlFlag::PlainText)) l->setTextFormat(Qt::PlainText);
        l->setText(textOf(row));
        return l;
    }
    case ControlKind::Picture: return new QLabel(parent);
    case ControlKind::CheckBox: return new QCheckBox(textOf(row), parent);
    case ControlKind::PopupMenu: {
        auto* c = new QComboBox(parent);
        c->addItems(rowsOf(row));
        return c;
    }
    case ControlKind::ComboField: {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(rowsOf(row));
        // Shows the first of the row's rows in the edit field.
        c->setCurrentIndex(0);
        return c;
    }
    case ControlKind::TextField: return new QLineEdit(textOf(row), parent);
    case ControlKind::PasswordField: {
        auto* e = new QLineEdit(parent);
        e->setEchoMode(QLineEdit::Password);
        return e;
    }
    case ControlKind::PushButton: return new QPushButton(textOf(row), parent);
    case ControlKind::ToolButton: {
        auto* b = new QToolButton(parent);
        b->setText(textOf(row));
        return b;
    }
    case ControlKind::GroupBox: return new QGroupBox(textOf(row), parent);
    case ControlKind::Placard: {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::StyledPanel);
        return f;
    }
    case ControlKind::ListBox: return new QListWidget(parent);
    case ControlKind::ProgressBar: return new QProgressBar(parent);
    case ControlKind::TabPanel: return new QTabWidget(parent);
    case ControlKind::TabPage: {
        // Made without a parent: addTab gives the page to the panel.
        auto* page = new QWidget;
        auto* panel = dynamic_cast<QTabWidget*>(parent);
        if (!panel) throw std::logic_error(std::string("tab page outside a tab panel: ") + row.name);
        panel->addTab(page, textOf(row));
        return page;
    }
    case ControlKind::Own: {
        QWidget* w = makeOwn ? makeOwn(row, parent) : nullptr;
        if (!w) throw std::logic_error(std::string("no control made for the row ") + row.name);
        return w;
    }
    }
    throw std::logic_error("a row of an unknown kind");
}

void setUp(QWidget* w, const ControlRow& row) {
    const ControlFont& font = row.font;
    // The font is touched only when the row asks for something, so otherwise the control keeps the
    // font it inherits. If both points and pixels are given, pixels wins because it is set last.
    // The scale multiplies whatever size results, so 12 points at 0.75 gives 9.
    if (font.points > 0 || font.pixels > 0 || font.scale != 1.0 || font.bold || font.italic) {
        QFont f = w->font();
        if (font.points > 0) f.setPointSize(font.points);
        if (font.pixels > 0) f.setPixelSize(font.pixels);
        if (font.scale != 1.0) f.setPointSizeF(f.pointSizeF() * font.scale);
        if (font.bold) f.setBold(true);
        if (font.italic) f.setItalic(true);
        w->setFont(f);
    }
    // An ink of 0 leaves the palette's text colour.
    if (font.ink != 0) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor::fromRgb(font.ink));
        w->setPalette(p);
    }
    const ControlFlags flags = row.flags;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (row.align) l->setAlignment(row.align);
        if (flags.has(ControlFlag::WordWrap)) l->setWordWrap(true);
        if (flags.has(ControlFlag::Selectable)) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    if (auto* e = qobject_cast<QLineEdit*>(w); e && row.align) e->setAlignment(row.align);
    // Checked applies to every button kind, push and tool buttons included.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && flags.has(ControlFlag::Checked)) b->setChecked(true);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (flags.has(ControlFlag::NotAutoDefault)) b->setAutoDefault(false);
        if (flags.has(ControlFlag::DefaultButton)) b->setDefault(true);
    }
    if (flags.has(ControlFlag::Faint)) w->setForegroundRole(QPalette::PlaceholderText);
    if (flags.has(ControlFlag::NoFocus)) w->setFocusPolicy(Qt::NoFocus);
    if (flags.has(ControlFlag::Disabled)) w->setEnabled(false);
    if (flags.has(ControlFlag::Hidden)) w->setVisible(false);
    // Only rows belonging to a control array carry the "index" property.
    if (row.index >= 0) w->setProperty("index", row.index);
}

}  // namespace

ControlSet ControlSet::build(QWidget* window, std::span<const ControlRow> rows, const OwnMaker& makeOwn) {
    // This check guarantees that every row's holder has already been built, so the lookup below
    // always finds it.
    if (!isInCreationOrder(rows)) throw std::logic_error("a control table out of its creation order");
    ControlSet set;
    set.widgets_.reserve(rows.size());
    for (const ControlRow& row : rows) {
        QWidget* parent = row.parent == kOnWindow ? window : set.widgets_[std::size_t(row.parent)];
        QWidget* w = make(row, parent, makeOwn);
        // A null or empty name leaves the control without an object name.
        if (row.name && *row.name) w->setObjectName(QString::fromUtf8(row.name));
        setUp(w, row);
        set.widgets_.push_back(w);
    }
    // Placement is made only after all controls exist, because it reads the whole list and each
    // holder's size.
    set.placement_ = new ControlPlacement(window, rows, set.widgets_);
    set.placement_->place();
    return set;
}

void ControlSet::fitTexts() const { placement_->fitTexts(); }

void ControlSet::resizeWindow(QSize size) const { placement_->resizeWindow(size); }

}  // namespace platform
