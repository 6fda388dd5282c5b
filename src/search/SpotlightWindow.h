#pragma once
// The search sheet: three criteria rows, the date row, their links and
// parentheses, the case option and the visibility choice. It checks only
// that as many parentheses open as close; the caller reads its controls
// after it hides (criteria()) and then closes it, so every search starts
// from the sheet's first state.
#include "search/SearchCriteria.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace search {

class ParenLabel;

class SpotlightWindow : public QDialog {
    Q_OBJECT
public:
    // The one sheet, built over `parent` on first use.
    static SpotlightWindow* instance(QWidget* parent = nullptr);
    static SpotlightWindow* existing();

    bool Validate = false;
    std::array<bool, 4> ArrayParIn{};
    std::array<bool, 4> ArrayParOut{};

    std::array<QCheckBox*, 4> ActCB{};
    std::array<QComboBox*, 4> LinkMenu{};  // [0] does not exist
    std::array<ParenLabel*, 4> ParIn{};
    std::array<QComboBox*, 4> TypeMenu{};
    std::array<QComboBox*, 4> CondMenu{};
    std::array<QLineEdit*, 3> LabelEdit{};
    QComboBox* LabelDateEDit = nullptr;
    std::array<ParenLabel*, 4> ParOut{};
    QCheckBox* CaseCB = nullptr;
    QComboBox* InvisibleMenu = nullptr;
    std::array<QPushButton*, 2> ExitBtn{};
    QLabel* StaticText1 = nullptr;
    QLabel* MyPict = nullptr;

    void Event_Open();
    void ActCB_Action(int index);
    bool ParIn_MouseDown(int index, int x, int y);
    bool ParOut_MouseDown(int index, int x, int y);
    void ExitBtn_Action(int index);

    // Shown modally over its parent; returns when the sheet hides.
    void ShowModal();
    // Destroys the sheet; the next instance() builds a fresh one.
    void Close();

    // The values the query is built from.
    SearchCriteria criteria() const;

private:
    explicit SpotlightWindow(QWidget* parent);
    void buildControls();

protected:
    // Over the main window, within the screen, as a sheet hangs from it.
    void showEvent(QShowEvent* e) override;
};

}  // namespace search
