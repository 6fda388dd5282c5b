#include "info/MoreWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "info/UnixDetails.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/WindowDecorations.h"

namespace info {

namespace {

// The window's controls in the order they are created, for its first size:
// as the person resizes the window, the text area takes the room and Close
// keeps to the bottom right corner.
namespace layout {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

enum Id : int { StaticText1, InfoEdit, ExitBtn };

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {StaticText1, Label, "StaticText1", kOnWindow, {20, 16, 260, 14}, "Unix Informations", {}, {.points = 9},
     GrowsWide},
    {InfoEdit, Own, "InfoEdit", kOnWindow, {20, 36, 260, 105}, nullptr, {}, {.points = 10}, GrowsWide | GrowsHigh},
    {ExitBtn, PushButton, "ExitBtn", kOnWindow, {200, 147, 80, 24}, "Close", {}, {.points = 10},
     DefaultButton | StaysRight | StaysBottom},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace layout

}  // namespace

MoreWindow::MoreWindow(panels::PanelHost host, const platform::HeldItem* shown, QWidget* parent)
    : QDialog(parent), host_(std::move(host)), shown_(shown) {
    setObjectName("MoreWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Infos");
    // No close box: the window ends through "Close" alone.
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Sheet);
    setModal(true);
    resize(300, 191);
    setMinimumSize(64, 64);

    const platform::ControlSet c =
        platform::ControlSet::build(this, layout::kControls, [](const platform::ControlRow&, QWidget* holder) {
            auto* edit = new QPlainTextEdit(holder);
            edit->setReadOnly(true);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            return edit;
        });
    StaticText1 = c.get<QLabel>(layout::StaticText1);
    InfoEdit = c.get<QPlainTextEdit>(layout::InfoEdit);
    ExitBtn = c.get<QPushButton>(layout::ExitBtn);
    connect(ExitBtn, &QPushButton::clicked, this, &MoreWindow::ExitBtn_Action);
    Event_Open();
    shown_ = nullptr;
}

void MoreWindow::Event_Open() {
    const platform::HeldItem item = host_.current();
    std::string text;
    if (item.valid()) {
        auto volumes = host_.volumeList();
        const platform::VolumeList& list = volumes ? *volumes : platform::VolumeList();
        // Described through a hold, never by the path: the panel's when it
        // shows the current item, else the one the row was just found by.
        const bool panelShowsIt = shown_ && shown_->sameItem(item) && shown_->item() == item.item();
        text = UnixDetails::describe(panelShowsIt ? *shown_ : item, list);
    }
    // The details come with carriage returns; the text area shows lines.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace('\r', '\n');
    InfoEdit->setPlainText(shown);
}

void MoreWindow::ExitBtn_Action() { close(); }

}  // namespace info
