#pragma once
// The content of the hexadecimal view, the same in both presentations: the
// three grids, the 16 row fields, the mode button, Edit and Cancel and the
// byte inspector, laid out as the view has always been. It draws the state of
// its HexaPresenter and hands the user's actions to it. Addresses past 4 GiB
// widen it (widthChanged).
#include "hexview/HexaPresenter.h"
#include "panels/PanelContent.h"
#include "platform/qt/ControlRow.h"
#include "platform/qt/ControlSet.h"

#include <QWidget>

#include <array>
#include <functional>
#include <span>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace hexview {

class HexEdit;
class HexaGridView;

class HexaContent : public panels::PanelContent {
    Q_OBJECT
public:
    static constexpr int kWidth = 496;
    static constexpr int kHeight = 315;

    // `modificationsAllowed` tells, at each press on Edit, whether a row may
    // be written ("Modifications allowed"); unset, never.
    explicit HexaContent(std::function<bool()> modificationsAllowed = {}, QWidget* parent = nullptr);
    // Built from `controls`, a table of the view's rows in the order and with
    // the ids of controls(), placed elsewhere or otherwise: a change to the
    // table shows in the view.
    HexaContent(std::span<const platform::ControlRow> controls, std::function<bool()> modificationsAllowed,
                QWidget* parent);

    // The view's own control table.
    static std::span<const platform::ControlRow> controls();
    HexaPresenter& presenter() { return *presenter_; }

    // Another item became current: loading empties the view, drops the
    // selection and goes back to the first row; then an edit in progress
    // ends without writing.
    void showItem(const platform::HeldItem& item) override;
    void clear() override;
    QWidget* firstField() const override;

    HexaGridView* TheAddressList = nullptr;
    HexaGridView* TheByteList = nullptr;
    HexaGridView* TheTextList = nullptr;
    std::array<HexEdit*, HexaPresenter::kFields> hexEditFields{};
    QToolButton* ModeBtn = nullptr;
    QMenu* modeMenu = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QFrame* Placard1 = nullptr;
    QLabel* BinaryInfo = nullptr;
    QLabel* OctalInfo = nullptr;
    QLabel* HexaInfo = nullptr;
    QLabel* DecimInfo = nullptr;
    QLabel* ASCInfo = nullptr;

    // Picks a mode as the user does from ModeBtn's menu.
    void chooseMode(NumberModes::Mode mode);
    void EditBtn_Action();
    void CancelBtn_Action();

private:
    void sync();
    void layoutFor(std::int64_t rows);

    HexaPresenter* presenter_;
    platform::ControlSet controls_;
    int extra_ = 0;  // what addresses past 8 digits add to the view's width
    std::function<bool()> modificationsAllowed_;
};

}  // namespace hexview
