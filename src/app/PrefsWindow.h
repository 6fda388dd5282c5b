#pragma once
// The preferences sheet. It loads its controls from the settings when it is
// built and changes no setting while shown, except the three colours, which a
// swatch stores the moment one is picked. It ends by hiding itself with
// Validate set; the caller then reads the controls (values()) and closes it.
#include "app/PrefsSheetValues.h"

#include <QDialog>
#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace app {

// A colour sample that opens the colour picker when pressed.
class ColourSwatch : public QFrame {
public:
    explicit ColourSwatch(QWidget* parent);
    std::function<bool()> mouseDown;
    void setFill(std::uint32_t rgb);
    std::uint32_t fill() const { return fill_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::uint32_t fill_ = 0xFFFFFF;
};

class PrefsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLaunchEntries = 9;

    // A sheet over `settings`, which it shows on opening; a picked colour
    // goes into them at once, the rest waits for Save (values()).
    PrefsWindow(QWidget* parent, AppSettings& settings);

    bool Validate = false;

    QTabWidget* MyPanel = nullptr;
    // Display
    QComboBox* FontMenu = nullptr;
    QComboBox* SizeMenu = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* SoundVolumeCB = nullptr;
    QCheckBox* UpdateVolumeCB = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* DrawInfoCB = nullptr;
    QCheckBox* DrawHexaCB = nullptr;
    // Screen
    QCheckBox* LinkCB = nullptr;
    QCheckBox* SelLineCB = nullptr;
    QCheckBox* QuartzCB = nullptr;
    ColourSwatch* ColorSel = nullptr;
    QLabel* ColorSelText = nullptr;
    ColourSwatch* ColorOdd = nullptr;
    QComboBox* NodeMenu = nullptr;
    ColourSwatch* ColorEven = nullptr;
    // Utilities
    QComboBox* DbleClicMenu = nullptr;
    QComboBox* HexaMenu = nullptr;
    QCheckBox* NoVisibleCB = nullptr;
    QCheckBox* LimitHexaCB = nullptr;
    QCheckBox* ModifCB = nullptr;
    QLineEdit* SizeEdit = nullptr;
    QLabel* SizeText = nullptr;
    QCheckBox* DelCB = nullptr;
    QCheckBox* UpdateCB = nullptr;
    QCheckBox* PathCB = nullptr;
    QCheckBox* FolderCB = nullptr;
    QCheckBox* PasswordCB = nullptr;
    QLineEdit* PwdEdit = nullptr;
    // Launcher
    QListWidget* TheLaunchList = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* ExitBtn[2] = {nullptr, nullptr};

    // Column 0 (the hidden path) or 1 (the name) of a launcher row.
    std::string Cell(int row, int column) const;

    // What the controls hold now.
    PrefsSheetValues values() const;

    void Event_Open();
    void QuartzCB_Action();
    bool ColorSel_MouseDown();
    bool ColorEven_MouseDown();
    bool ColorOdd_MouseDown();
    void AddBtn_Action();
    void DelBtn_Action();
    void LimitHexaCB_Action();
    void PasswordCB_Action();
    void ExitBtn_Action(int index);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Builds the sheet from its control table and wires the controls.
    void CreateControls();
    bool pickColour(std::uint32_t& setting, ColourSwatch* swatch);
    void appendLaunchRow(const std::string& path, const std::string& name);
    void updateAddBtn();

    AppSettings& settings_;

protected:
    // Over the main window, within the screen, as a sheet hangs from it.
    void showEvent(QShowEvent* e) override;
};

}  // namespace app
