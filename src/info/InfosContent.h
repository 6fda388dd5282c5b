#pragma once
// The controls and behaviour of the information panel, shared by its two
// presentations (the panel drawer and the panel window), which only frame
// it. The panel keeps no copy of the current item: each action asks the
// host for it, and a save acts only when it is still the file displayed.
// What a save changed, it tells through its signals. A save of the "Main"
// group may wait for the disk (the folder's list of hidden items): it runs
// off the window's thread, and the panel shows what it left once it is made.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "info/InfosPresenter.h"
#include "info/ItemChanger.h"
#include "info/MainSaving.h"
#include "panels/PanelContent.h"
#include "panels/PanelHost.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace info {

class FolderSizeTask;
class InfosSources;

class InfosContent : public panels::PanelContent {
    Q_OBJECT
public:
    // `floating` gives the floating presentation's captions.
    InfosContent(panels::PanelHost host, bool floating, QWidget* parent = nullptr);
    ~InfosContent() override;

    static constexpr int kWidth = 319;
    static constexpr int kHeight = 495;

    // Opening reads the users and groups for the menus.
    void opening() override { InitMenusOfUsers(); }
    void showItem(const platform::HeldItem& item) override { DisplayInfos(item); }
    void clear() override { ClearDisplay(); }
    // A closed panel shows nothing.
    void closing() override { forgetShown(); }
    QWidget* firstField() const override;
    // Shows the item `item` holds, through a hold of the panel's own (a
    // duplicate of it): the item is never looked up by name again. An item
    // never found (no row current) shows nothing and leaves the panel as it was.
    void DisplayInfos(const platform::HeldItem& item);
    void ClearDisplay();
    // Lets go of the item shown, as the panel closes: its size is no longer
    // summed, so no answer or message of it comes later, and it is no
    // longer held.
    void forgetShown();
    void InitMenusOfUsers();

    void SaveGenBtn_Action();
    // A save of the "Main" group asked (by any panel, one closed since
    // included) and not yet reported: saves run off the window's thread.
    static bool saving();
    void SaveAuthBtn_Action();
    void EjectBtn_Action();
    void MoreBtn_Action();

    // Where the display asks the system; tests give their own (not owned).
    static void setSources(InfosSources* sources);

    // Controls, by their names.
    QGroupBox* GeneralGroup = nullptr;
    QGroupBox* PermGroup = nullptr;
    QLabel* TypeInfos = nullptr;
    QLabel* CreationDate = nullptr;
    QLabel* ModifDate = nullptr;
    QLabel* FileSize = nullptr;
    QLabel* PathName = nullptr;
    QLineEdit* FileNameEdit = nullptr;
    QCheckBox* LockCB = nullptr;
    QCheckBox* MaskedCB = nullptr;
    QCheckBox* ExtensionCB = nullptr;
    std::array<QCheckBox*, 12> PermCB{};
    QComboBox* OwnerMenu = nullptr;
    QComboBox* GroupMenu = nullptr;
    QToolButton* MoreBtn = nullptr;
    QToolButton* EjectBtn = nullptr;
    QPushButton* SaveGenBtn = nullptr;
    QPushButton* SaveAuthBtn = nullptr;

signals:
    // A save of the "Main" group was reported (after the signal below).
    void mainSaveReported();
    // A volume's "Main" group was saved: the volumes are to be listed again.
    // Another item saved is told to the host (PanelHost::itemChanged).
    void volumeSaved();

private:
    void applyState(const InfosState& s);
    void showLocation(const QString& location);
    void sizeFinished(quint64 ticket, int outcome, qint64 bytes);
    std::vector<std::string> rows(QComboBox* menu) const;
    // Whether the current item is still the one displayed; else reports why not.
    bool itemToChange();
    void report(const ChangeReport& r);
    // After a save or a refusal: every control is drawn again from what the
    // held item is now, and that is what the next save is compared with, so
    // that what the system changed of itself (the set-user-ID bits a change of
    // owner clears) is never taken for the user's change.
    void showAsItIsNow();
    // A save of the "Main" group made: the panel shows the item as it left
    // it, if it still shows that item, and says what was refused.
    void mainSaved(MainSaving::Saved s);

    panels::PanelHost host_;
    std::vector<std::string> owners_, groups_;
    // What was displayed last: its path, and the item itself held from
    // display to save so that the saves change that item and no other.
    std::optional<platform::FolderItem> shown_;
    platform::HeldItem held_;
    // What the display showed of it: a save writes only what the user
    // changed from this.
    InfosState shownState_;
    FolderSizeTask* sizeTask_ = nullptr;
    quint64 ticket_ = 0;
};

}  // namespace info
