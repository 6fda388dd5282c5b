#include "info/MoreWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "info/UnixDetails.h"
#include "platform/qt/WindowDecorations.h"
#include "platform/system/FolderItem.h"
#include "platform/system/HeldItem.h"
#include "platform/system/VolumeList.h"

namespace info {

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

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    QFont small;
    small.setPointSize(9);
    StaticText1 = new QLabel("Unix Informations", this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setFont(small);
    QFont normal;
    normal.setPointSize(10);
    InfoEdit = new QPlainTextEdit(this);
    InfoEdit->setObjectName("InfoEdit");
    InfoEdit->setReadOnly(true);
    InfoEdit->setFont(normal);
    InfoEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    ExitBtn = new QPushButton("Close", this);
    ExitBtn->setObjectName("ExitBtn");
    ExitBtn->setDefault(true);
    ExitBtn->setAutoDefault(true);
    ExitBtn->setFont(normal);
    layout->addWidget(StaticText1, 0, 0, 1, 2);
    layout->addWidget(InfoEdit, 1, 0, 1, 2);
    layout->addWidget(ExitBtn, 2, 1, Qt::AlignRight);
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
