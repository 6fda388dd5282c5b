#include "hexview/HexaContent.h"

#include "app/App.h"
#include "hexview/HexEdit.h"
#include "hexview/HexaGridView.h"
#include "hexview/NumberModes.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace hexview {

namespace {
// The layout was drawn for screen points of 1/72 inch; sizes in pixels keep
// every text inside the cell the layout gives it, whatever the screen's dpi.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);  // the focused row field keeps the focus
    QFont f = b->font();
    f.setPixelSize(10);
    b->setFont(f);
    return b;
}
} // namespace

HexaContent::HexaContent(QWidget* parent) : QWidget(parent), presenter_(new HexaPresenter(this)) {
    setObjectName(QStringLiteral("HexaContent"));
    setFixedSize(kWidth, kHeight);

    Placard1 = new QFrame(this);
    Placard1->setObjectName(QStringLiteral("Placard1"));
    Placard1->setFrameShape(QFrame::StyledPanel);
    Placard1->setGeometry(90, 259, 282, 36);
    addText(QStringLiteral("Binary"), 118, 264, 40, 12, 9);
    addText(QStringLiteral("Octal"), 178, 264, 40, 12, 9);
    addText(QStringLiteral("Hexa"), 224, 264, 40, 12, 9);
    addText(QStringLiteral("Decimal"), 270, 264, 40, 12, 9);
    addText(QStringLiteral("ASCII"), 316, 264, 40, 12, 9);
    BinaryInfo = addText(QString(), 106, 275, 64, 20, 10);
    OctalInfo = addText(QString(), 178, 275, 40, 20, 10);
    HexaInfo = addText(QString(), 224, 275, 40, 20, 10);
    DecimInfo = addText(QString(), 270, 275, 40, 20, 10);
    ASCInfo = addText(QString(), 316, 275, 40, 20, 10);
    BinaryInfo->setObjectName(QStringLiteral("BinaryInfo"));
    OctalInfo->setObjectName(QStringLiteral("OctalInfo"));
    HexaInfo->setObjectName(QStringLiteral("HexaInfo"));
    DecimInfo->setObjectName(QStringLiteral("DecimInfo"));
    ASCInfo->setObjectName(QStringLiteral("ASCInfo"));

    TheAddressList = new HexaGridView(HexaGridView::Kind::Address, presenter_, this);
    TheAddressList->setObjectName(QStringLiteral("TheAddressList"));
    TheByteList = new HexaGridView(HexaGridView::Kind::Bytes, presenter_, this);
    TheByteList->setObjectName(QStringLiteral("TheByteList"));
    TheTextList = new HexaGridView(HexaGridView::Kind::Text, presenter_, this);
    TheTextList->setObjectName(QStringLiteral("TheTextList"));

    for (int i = 0; i < HexaPresenter::kFields; ++i) {
        auto* f = new HexEdit(i, presenter_, this);
        const int col = i % 8;
        f->setGeometry(92 + 36 * col, i < 8 ? 208 : 232, 30, 20);
        HexEditFields[static_cast<std::size_t>(i)] = f;
    }

    EditBtn = makeButton(this, QStringLiteral("EditBtn"), QStringLiteral("Edit"));
    EditBtn->setGeometry(413, 229, 60, 18);
    ModeBtn = new QToolButton(this);
    ModeBtn->setObjectName(QStringLiteral("ModeBtn"));
    ModeBtn->setFocusPolicy(Qt::NoFocus);
    ModeBtn->setPopupMode(QToolButton::InstantPopup);
    ModeBtn->setGeometry(6, 208, 70, 18);
    QFont modeFont = ModeBtn->font();
    modeFont.setPixelSize(10);
    ModeBtn->setFont(modeFont);
    ModeMenu = new QMenu(ModeBtn);
    for (int m = 0; m < 3; ++m) {
        QAction* a = ModeMenu->addAction(NumberModes::name(m));
        connect(a, &QAction::triggered, this, [this, m] { chooseMode(m); });
    }
    ModeBtn->setMenu(ModeMenu);
    CancelBtn = makeButton(this, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    CancelBtn->setGeometry(413, 259, 60, 18);

    connect(EditBtn, &QPushButton::clicked, this, &HexaContent::EditBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &HexaContent::CancelBtn_Action);
    connect(presenter_, &HexaPresenter::changed, this, &HexaContent::sync);
    connect(presenter_, &HexaPresenter::loaded, this, [this] { layoutFor(presenter_->Rows()); });
    connect(presenter_, &HexaPresenter::focusRequested, this, [this](int i) {
        HexEdit* f = HexEditFields[static_cast<std::size_t>(i)];
        f->setEnabled(true);
        f->setFocus(Qt::OtherFocusReason);
        f->selectAll();
    });
    layoutFor(0);
    sync();
}

QLabel* HexaContent::addText(const QString& text, int x, int y, int w, int h, int pixels) {
    auto* l = new QLabel(text, this);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPixelSize(pixels);
    l->setFont(f);
    l->setGeometry(x, y, w, h);
    return l;
}

void HexaContent::layoutFor(std::int64_t rows) {
    // Addresses past 4 GiB need more than 8 digits: the address grid widens
    // by what they need and the window with it, never cutting one off.
    const int digits = static_cast<int>(HexaPresenter::addressText(std::max<std::int64_t>(rows, 1)).size());
    QFont f = font();
    f.setPixelSize(9);
    const int extra = digits > 8 ? QFontMetrics(f).horizontalAdvance(QString(digits - 8, QLatin1Char('0'))) : 0;
    TheAddressList->setGeometry(6, 14, 70 + extra, 182);
    TheByteList->setGeometry(78 + extra, 14, 260, 182);
    TheTextList->setGeometry(340 + extra, 14, 150, 182);
    if (extra != extra_) {
        extra_ = extra;
        setFixedSize(kWidth + extra, kHeight);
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
        for (HexEdit* f : HexEditFields) {
            if (f != focused || !f->isEnabled()) continue;
            if (TheByteList->isEnabled()) TheByteList->setFocus(Qt::OtherFocusReason);
            else f->clearFocus();
            break;
        }
    }
    for (int i = 0; i < HexaPresenter::kFields; ++i) {
        HexEdit* f = HexEditFields[static_cast<std::size_t>(i)];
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

void HexaContent::chooseMode(int mode) { presenter_->ModeBtn_Action(mode); }

void HexaContent::EditBtn_Action() { presenter_->EditBtn_Action(app::theApp().FlagModify); }

void HexaContent::CancelBtn_Action() { presenter_->CancelBtn_Action(); }

}  // namespace hexview
