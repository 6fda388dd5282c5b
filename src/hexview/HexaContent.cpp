#include "hexview/HexaContent.h"

#include "hexview/HexEdit.h"
#include "hexview/HexaGridView.h"
#include "hexview/NumberModes.h"
#include "platform/qt/ControlSet.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace hexview {

namespace {

// The view's controls in the order they are created: the inspector's frame,
// its labels and value texts (which sit on the view, over the frame), the
// three grids, the two lines of row fields, then Edit, the mode button and
// Cancel. The layout was drawn for screen points of 1/72 inch; text sizes in
// pixels keep every text inside the cell the layout gives it, whatever the
// screen's dpi. The buttons leave the focus on the row field that has it.
namespace view {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

enum Id : int {
    Placard1,
    StaticText1,
    StaticText2,
    StaticText3,
    StaticText4,
    StaticText5,
    BinaryInfo,
    OctalInfo,
    HexaInfo,
    DecimInfo,
    ASCInfo,
    TheAddressList,
    TheByteList,
    TheTextList,
    HexEdit0,
    HexEdit1,
    HexEdit2,
    HexEdit3,
    HexEdit4,
    HexEdit5,
    HexEdit6,
    HexEdit7,
    HexEdit8,
    HexEdit9,
    HexEdit10,
    HexEdit11,
    HexEdit12,
    HexEdit13,
    HexEdit14,
    HexEdit15,
    EditBtn,
    ModeBtn,
    CancelBtn,
};

constexpr platform::ControlFont kLabel{.pixels = 9};
constexpr platform::ControlFont kValue{.pixels = 10};
constexpr platform::ControlFont kButton{.pixels = 10};

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {Placard1, Placard, "Placard1", kOnWindow, {90, 259, 282, 36}},
    {StaticText1, Label, "StaticText1", kOnWindow, {118, 264, 40, 12}, "Binary", {}, kLabel, {}, Qt::AlignCenter},
    {StaticText2, Label, "StaticText2", kOnWindow, {178, 264, 40, 12}, "Octal", {}, kLabel, {}, Qt::AlignCenter},
    {StaticText3, Label, "StaticText3", kOnWindow, {224, 264, 40, 12}, "Hexa", {}, kLabel, {}, Qt::AlignCenter},
    {StaticText4, Label, "StaticText4", kOnWindow, {270, 264, 40, 12}, "Decimal", {}, kLabel, {}, Qt::AlignCenter},
    {StaticText5, Label, "StaticText5", kOnWindow, {316, 264, 40, 12}, "ASCII", {}, kLabel, {}, Qt::AlignCenter},
    {BinaryInfo, Label, "BinaryInfo", kOnWindow, {106, 275, 64, 20}, "", {}, kValue, {}, Qt::AlignCenter},
    {OctalInfo, Label, "OctalInfo", kOnWindow, {178, 275, 40, 20}, "", {}, kValue, {}, Qt::AlignCenter},
    {HexaInfo, Label, "HexaInfo", kOnWindow, {224, 275, 40, 20}, "", {}, kValue, {}, Qt::AlignCenter},
    {DecimInfo, Label, "DecimInfo", kOnWindow, {270, 275, 40, 20}, "", {}, kValue, {}, Qt::AlignCenter},
    {ASCInfo, Label, "ASCInfo", kOnWindow, {316, 275, 40, 20}, "", {}, kValue, {}, Qt::AlignCenter},
    // The grids' places for addresses of up to 8 digits: longer ones widen
    // the view (layoutFor), the address grid with it, and the other two keep
    // to its right.
    {TheAddressList, Own, "TheAddressList", kOnWindow, {6, 14, 70, 182}, nullptr, {}, {}, GrowsWide},
    {TheByteList, Own, "TheByteList", kOnWindow, {78, 14, 260, 182}, nullptr, {}, {}, StaysRight},
    {TheTextList, Own, "TheTextList", kOnWindow, {340, 14, 150, 182}, nullptr, {}, {}, StaysRight},
    {HexEdit0, Own, "HexEdit0", kOnWindow, {92, 208, 30, 20}},
    {HexEdit1, Own, "HexEdit1", kOnWindow, {128, 208, 30, 20}},
    {HexEdit2, Own, "HexEdit2", kOnWindow, {164, 208, 30, 20}},
    {HexEdit3, Own, "HexEdit3", kOnWindow, {200, 208, 30, 20}},
    {HexEdit4, Own, "HexEdit4", kOnWindow, {236, 208, 30, 20}},
    {HexEdit5, Own, "HexEdit5", kOnWindow, {272, 208, 30, 20}},
    {HexEdit6, Own, "HexEdit6", kOnWindow, {308, 208, 30, 20}},
    {HexEdit7, Own, "HexEdit7", kOnWindow, {344, 208, 30, 20}},
    {HexEdit8, Own, "HexEdit8", kOnWindow, {92, 232, 30, 20}},
    {HexEdit9, Own, "HexEdit9", kOnWindow, {128, 232, 30, 20}},
    {HexEdit10, Own, "HexEdit10", kOnWindow, {164, 232, 30, 20}},
    {HexEdit11, Own, "HexEdit11", kOnWindow, {200, 232, 30, 20}},
    {HexEdit12, Own, "HexEdit12", kOnWindow, {236, 232, 30, 20}},
    {HexEdit13, Own, "HexEdit13", kOnWindow, {272, 232, 30, 20}},
    {HexEdit14, Own, "HexEdit14", kOnWindow, {308, 232, 30, 20}},
    {HexEdit15, Own, "HexEdit15", kOnWindow, {344, 232, 30, 20}},
    {EditBtn, PushButton, "EditBtn", kOnWindow, {413, 229, 60, 18}, "Edit", {}, kButton, NoFocus},
    {ModeBtn, ToolButton, "ModeBtn", kOnWindow, {6, 208, 70, 18}, "", {}, kButton, NoFocus},
    {CancelBtn, PushButton, "CancelBtn", kOnWindow, {413, 259, 60, 18}, "Cancel", {}, kButton, NoFocus},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));
static_assert(HexEdit15 - HexEdit0 + 1 == HexaPresenter::kFields);

}  // namespace view

}  // namespace

namespace {
const panels::PanelLook kLook{QStringLiteral("Hexa"), QStringLiteral("Display Hexa"),
                              platform::WindowPlacement::Side::Right};
}  // namespace

std::span<const platform::ControlRow> HexaContent::controls() { return view::kControls; }

HexaContent::HexaContent(std::function<bool()> modificationsAllowed, QWidget* parent)
    : HexaContent(controls(), std::move(modificationsAllowed), parent) {}

HexaContent::HexaContent(std::span<const platform::ControlRow> controls, std::function<bool()> modificationsAllowed,
                         QWidget* parent)
    : PanelContent(kLook, parent),
      presenter_(new HexaPresenter(this)),
      modificationsAllowed_(std::move(modificationsAllowed)) {
    setObjectName(QStringLiteral("HexaContent"));
    setFixedSize(kWidth, kHeight);

    const auto makeOwn = [this](const platform::ControlRow& row, QWidget* holder) -> QWidget* {
        switch (row.id) {
        case view::TheAddressList: return new HexaGridView(HexaGridView::Kind::Address, presenter_, holder);
        case view::TheByteList: return new HexaGridView(HexaGridView::Kind::Bytes, presenter_, holder);
        case view::TheTextList: return new HexaGridView(HexaGridView::Kind::Text, presenter_, holder);
        default: return new HexEdit(row.id - view::HexEdit0, presenter_, holder);
        }
    };
    controls_ = platform::ControlSet::build(this, controls, makeOwn);
    const platform::ControlSet& c = controls_;
    Placard1 = c.get<QFrame>(view::Placard1);
    BinaryInfo = c.get<QLabel>(view::BinaryInfo);
    OctalInfo = c.get<QLabel>(view::OctalInfo);
    HexaInfo = c.get<QLabel>(view::HexaInfo);
    DecimInfo = c.get<QLabel>(view::DecimInfo);
    ASCInfo = c.get<QLabel>(view::ASCInfo);
    TheAddressList = c.get<HexaGridView>(view::TheAddressList);
    TheByteList = c.get<HexaGridView>(view::TheByteList);
    TheTextList = c.get<HexaGridView>(view::TheTextList);
    for (int i = 0; i < HexaPresenter::kFields; ++i)
        hexEditFields[static_cast<std::size_t>(i)] = c.get<HexEdit>(view::HexEdit0 + i);
    EditBtn = c.get<QPushButton>(view::EditBtn);
    ModeBtn = c.get<QToolButton>(view::ModeBtn);
    CancelBtn = c.get<QPushButton>(view::CancelBtn);

    ModeBtn->setPopupMode(QToolButton::InstantPopup);
    modeMenu = new QMenu(ModeBtn);
    for (const NumberModes::Record& r : NumberModes::kModes) {
        QAction* a = modeMenu->addAction(QString::fromLatin1(r.name));
        connect(a, &QAction::triggered, this, [this, m = r.mode] { chooseMode(m); });
    }
    ModeBtn->setMenu(modeMenu);

    connect(EditBtn, &QPushButton::clicked, this, &HexaContent::EditBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &HexaContent::CancelBtn_Action);
    connect(presenter_, &HexaPresenter::changed, this, &HexaContent::sync);
    connect(presenter_, &HexaPresenter::loaded, this, [this] { layoutFor(presenter_->Rows()); });
    connect(presenter_, &HexaPresenter::focusRequested, this, [this](int i) {
        HexEdit* f = hexEditFields[static_cast<std::size_t>(i)];
        f->setEnabled(true);
        f->setFocus(Qt::OtherFocusReason);
        f->selectAll();
    });
    sync();
}

// The bytes, where the keys move through the item and start an edit; the
// row fields take the keys only once an edit has begun.
QWidget* HexaContent::firstField() const { return TheByteList; }

void HexaContent::layoutFor(std::int64_t rows) {
    // Addresses past 4 GiB need more than 8 digits: the view widens by what
    // they need, never cutting one off, and its table says what follows.
    const int digits = static_cast<int>(HexaPresenter::addressText(std::max<std::int64_t>(rows, 1)).size());
    const int extra =
        digits > 8 ? QFontMetrics(TheAddressList->font()).horizontalAdvance(QString(digits - 8, QLatin1Char('0'))) : 0;
    if (extra != extra_) {
        extra_ = extra;
        controls_.resizeWindow(QSize(kWidth + extra, kHeight));
        emit widthChanged(kWidth + extra);
    }
}

void HexaContent::sync() {
    TheAddressList->setEnabled(presenter_->gridsEnabled());
    TheByteList->setEnabled(presenter_->gridsEnabled());
    TheTextList->setEnabled(presenter_->gridsEnabled());
    if (!presenter_->fieldsEnabled()) {
        // A disabled field hands the focus to the next one, and each field
        // that takes it becomes the current field and fills the inspector:
        // the focus leaves the fields at once instead, for the grids when
        // they take it again.
        QWidget* focused = window()->focusWidget();
        for (HexEdit* f : hexEditFields) {
            if (f != focused || !f->isEnabled()) continue;
            if (TheByteList->isEnabled()) TheByteList->setFocus(Qt::OtherFocusReason);
            else
                f->clearFocus();
            break;
        }
    }
    for (int i = 0; i < HexaPresenter::kFields; ++i) {
        HexEdit* f = hexEditFields[static_cast<std::size_t>(i)];
        if (f->text() != presenter_->field(i)) f->setText(presenter_->field(i));
        f->setEnabled(presenter_->fieldsEnabled());
    }
    const ByteInspector::Texts& t = presenter_->inspector();
    BinaryInfo->setText(t[ByteInspector::Binary]);
    OctalInfo->setText(t[ByteInspector::Octal]);
    HexaInfo->setText(t[ByteInspector::Hexa]);
    DecimInfo->setText(t[ByteInspector::Decimal]);
    ASCInfo->setText(t[ByteInspector::Ascii]);
    EditBtn->setText(presenter_->editCaption());
    EditBtn->setEnabled(presenter_->editEnabled());
    CancelBtn->setEnabled(presenter_->cancelEnabled());
    ModeBtn->setText(NumberModes::name(presenter_->CurrentMode));
}

void HexaContent::chooseMode(NumberModes::Mode mode) { presenter_->ModeBtn_Action(mode); }

void HexaContent::showItem(const platform::HeldItem& item) {
    presenter_->DisplayHexa(item);
    presenter_->endEdit();
}

void HexaContent::clear() { presenter_->ClearDisplay(); }

void HexaContent::EditBtn_Action() { presenter_->EditBtn_Action(modificationsAllowed_ && modificationsAllowed_()); }

void HexaContent::CancelBtn_Action() { presenter_->CancelBtn_Action(); }

}  // namespace hexview
