#include "update/UpdateWindow.h"

#include "app/App.h"
#include "app/Pictures.h"
#include "platform/programs/LetGoElsewhere.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/BackgroundJob.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/HTTPSocket.h"
#include "platform/qt/LateRedraw.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/qt/WindowDecorations.h"
#include "platform/system/SystemVersion.h"
#include "platform/system/UniqueFd.h"
#include "update/DownloadProgress.h"
#include "update/DownloadedRelease.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateServer.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {

namespace {

// A signature file is at most a few hundred bytes; a body much larger is not one.
constexpr qint64 kMaxSignatureBytes = 4096;
// A release is a few megabytes; this leaves it room to grow a hundredfold
// while a server sending without end fills neither the disk nor the
// verification's time. A larger download is ended as soon as it is known.
constexpr qint64 kMaxArchiveBytes = qint64(512) << 20;
constexpr int kSignatureTimeoutMs = 10000;

// The window's controls in the order they are created. A point of the
// layout is a pixel of the screen, as the places are, so text sizes are in
// pixels. Every text is plain: the offered version comes from the unsigned
// versions file, and markup in it is shown as the characters it is made of,
// never rendered. A caption and its value share their first line: both sit
// at the top of their places, as a value of several lines starts there too.
// Fonts differ from one desktop to another, and the offered version and
// date come from the versions file, of any length: the captions, the
// versions and the notice fit their texts (ControlPlacement::fitTexts), and
// what lies under them, the window's bottom included, goes down by as much.
namespace layout {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

enum Id : int {
    Placard1,
    StaticText4,
    MyPict,
    StaticText1,
    StaticText2,
    VersTxt,
    StaticText3,
    NewVersTxt,
    CancelBtn,
    DownloadBtn,
    MyBar,
    DownloadInfos,
};

constexpr platform::ControlFont kNotice{.pixels = 10, .italic = true};
constexpr platform::ControlFont kTitle{.pixels = 14, .bold = true, .ink = qRgb(0x40, 0x00, 0x80)};
constexpr platform::ControlFont kVersion{.pixels = 12, .bold = true};
constexpr Qt::Alignment kCaption = Qt::AlignRight | Qt::AlignTop;
constexpr Qt::Alignment kValue = Qt::AlignLeft | Qt::AlignTop;
// The text column starts right of the picture: a caption grows no further.
constexpr int kColumnLeft = 190;

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {Placard1, Placard, "Placard1", kOnWindow, {190, 111, 320, 63}},
    {StaticText4, Label, "StaticText4", Placard1, {205, 118, 297, 50},
     "If you wish to update this version, click download button. Then the application will shut down, and the new "
     "version installation will start automatically.", {}, kNotice, PlainText | WordWrap | FitsText},
    {MyPict, Picture, "MyPict", kOnWindow, {20, 14, 158, 158}},
    {StaticText1, Label, "StaticText1", kOnWindow, {199, 14, 311, 40}, "A new version is available !", {}, kTitle,
     PlainText | WordWrap},
    {StaticText2, Label, "StaticText2", kOnWindow, {199, 66, 98, 20}, "Your version :", {}, kVersion,
     PlainText | FitsText, kCaption, -1, kColumnLeft},
    {VersTxt, Label, "VersTxt", kOnWindow, {309, 66, 205, 20}, "", {}, kVersion, PlainText | WordWrap | FitsText,
     kValue},
    {StaticText3, Label, "StaticText3", kOnWindow, {208, 88, 89, 20}, "Update :", {}, kVersion, PlainText | FitsText,
     kCaption, -1, kColumnLeft},
    {NewVersTxt, Label, "NewVersTxt", kOnWindow, {309, 88, 205, 20}, "", {}, kVersion, PlainText | WordWrap | FitsText,
     kValue},
    {CancelBtn, PushButton, "CancelBtn", kOnWindow, {44, 186, 80, 20}, "Cancel", {}, {}, NotAutoDefault},
    // "&&" is how a caption shows one ampersand.
    {DownloadBtn, PushButton, "DownloadBtn", kOnWindow, {361, 186, 149, 20}, "Download && Install", {}, {},
     DefaultButton},
    {MyBar, ProgressBar, "MyBar", kOnWindow, {20, 224, 490, 14}},
    // As high as the tallest line of the desktops' 10 px fonts (Noto Sans: 14 px).
    {DownloadInfos, Label, "DownloadInfos", kOnWindow, {292, 240, 218, 14}, "", {}, kNotice, PlainText | Hidden,
     Qt::AlignRight},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace layout

}  // namespace

UpdateWindow::UpdateWindow(const QString& newVersion, const QString& newVersionDate, QWidget* parent)
    : QDialog(parent, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::ClosableSheet)),
      newVersion_(newVersion),
      newVersionDate_(newVersionDate) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::ClosableSheet);
    setObjectName("UpdateWindow");
    setWindowTitle("Vantorel");
    setFixedSize(534, 273);
    setModal(true);

    controls_ = platform::ControlSet::build(this, layout::kControls);
    const platform::ControlSet& c = controls_;
    if (auto p = app::res::Lumeno()) c.get<QLabel>(layout::MyPict)->setPixmap(p->pixmap());
    VersTxt = c.get<QLabel>(layout::VersTxt);
    NewVersTxt = c.get<QLabel>(layout::NewVersTxt);
    CancelBtn = c.get<QPushButton>(layout::CancelBtn);
    DownloadBtn = c.get<QPushButton>(layout::DownloadBtn);
    MyBar = c.get<QProgressBar>(layout::MyBar);
    MyBar->setRange(0, 100);
    MyBar->setValue(0);
    MyBar->setTextVisible(false);
    DownloadInfos = c.get<QLabel>(layout::DownloadInfos);
    // Progress is drawn in quick steps; the last of them is drawn once more
    // when they stop, so that a window manager that dropped one's damage
    // does not leave the bar or its figures short of where they ended.
    new platform::LateRedraw(MyBar);
    new platform::LateRedraw(DownloadInfos);

    UpdateSocket = new platform::HTTPSocket(this);
    UpdateSocket->setObjectName("UpdateSocket");
    connect(UpdateSocket, &platform::HTTPSocket::receiveProgress, this, &UpdateWindow::UpdateSocket_ReceiveProgress);
    connect(UpdateSocket, &platform::HTTPSocket::errorOccurred, this, &UpdateWindow::UpdateSocket_Error);
    connect(UpdateSocket, &platform::HTTPSocket::answerRefused, this, &UpdateWindow::answerRefusedByServer);
    connect(UpdateSocket, &platform::HTTPSocket::downloadComplete, this, &UpdateWindow::UpdateSocket_DownloadComplete);
    connect(CancelBtn, &QPushButton::clicked, this, &UpdateWindow::CancelBtn_Action);
    job_ = new platform::BackgroundJob(this);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(50);
    connect(progressTimer_, &QTimer::timeout, this, &UpdateWindow::showProgress);
    connect(DownloadBtn, &QPushButton::clicked, this, &UpdateWindow::DownloadBtn_Action);

    Event_Open();
}

UpdateWindow::~UpdateWindow() = default;

namespace {

// A character Qt lays a line break at is shown as a mark, never as a break:
// a value keeps the lines its place gives it.
QString withoutBreaks(QString text) {
    for (QChar& c : text)
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar('\n') || c == QChar('\r') ||
            c == QChar('\v') || c == QChar('\f') || c == QChar(0x0085))
            c = QChar(0x2424);  // SYMBOL FOR NEWLINE
    return text;
}

}  // namespace

void UpdateWindow::Event_Open() {
    VersTxt->setText(withoutBreaks(QString::fromStdString(app::App::ShortVersion()) + " - " +
                                   QLocale().toString(app::App::BuildDate().date(), QLocale::ShortFormat)));
    NewVersTxt->setText(withoutBreaks(newVersion_ + " - " + newVersionDate_));
    controls_.fitTexts();
}

std::string UpdateWindow::downloadFolder() {
    std::int32_t version = 0;
    if (platform::SystemVersion::Gestalt("sysv", &version) == platform::SystemVersion::kNoErr && version >= 0x1050)
        return platform::SpecialFolders::downloads();
    return platform::SpecialFolders::Desktop();
}

// A running download is stopped and its partial file deleted: nothing of
// it is left, as if Download had never been pressed. A check or an
// unpacking under way stops, and what it did is undone.
void UpdateWindow::CancelBtn_Action() {
    if (UpdateSocket->isDownloading()) {
        UpdateSocket->disconnectFromHost();
        busy_ = false;
    }
    finish(false);
}

// Escape and the window's close button mean Cancel whenever Cancel can be
// pressed: before the download, while it runs, and while the archive is
// checked and unpacked (not while the short signature fetch waits).
void UpdateWindow::reject() {
    if (CancelBtn->isEnabled()) CancelBtn_Action();
}

void UpdateWindow::closeEvent(QCloseEvent* e) {
    e->ignore();
    reject();
}

void UpdateWindow::DownloadBtn_Action() {
    if (busy_) return;
    const std::string folder = downloadFolder();
    if (folder.empty()) return;
    // A fresh account may not have its Downloads folder yet.
    ::mkdir(folder.c_str(), 0755);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        platform::Beep();
        platform::MsgBox(kNoFolder);
        return;
    }
    // Without a key nothing could be verified: refuse before downloading.
    if (UpdateServer::publicKey().size() != ReleaseSignature::kPublicKeyBytes) return refuse(kNoKey);

    DownloadFolderItem = folder + "/Vantorel.zip";
    // Under the name the user expects, a file is only ever a verified release.
    unverified_ = folder + "/.Vantorel.zip.unverified";
    busy_ = true;
    // Cancel stays: a download waits on a server, which may never answer.
    DownloadBtn->setEnabled(false);
    DownloadInfos->setVisible(true);
    UpdateSocket->getToFile(UpdateServer::archiveUrl(), folder, ".Vantorel.zip.unverified", kMaxArchiveBytes);
}

void UpdateWindow::UpdateSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes) {
    const DownloadProgress p = DownloadProgress::For(bytesReceived, totalBytes);
    MyBar->setMaximum(p.maximum);
    if (!p.hasLength) return;
    MyBar->setValue(p.value);
    DownloadInfos->setText(p.text);
}

void UpdateWindow::UpdateSocket_Error(const platform::SystemError& why) {
    using Reason = platform::SystemError::Reason;
    const std::optional<Reason> reason = why.reason();
    if (reason == Reason::TooLarge) return report(kArchiveTooLarge);
    if (reason == Reason::LengthMismatch) return report(kDownloadDamaged);
    report("Transmission code error " +
           QString::number(reason ? platform::HTTPSocket::codeOf(*reason) : why.kernelError()));
}

void UpdateWindow::answerRefusedByServer(int status) { report("Transmission code error " + QString::number(status)); }

void UpdateWindow::report(const QString& message) {
    platform::Beep();
    platform::MsgBox(message);
    finish(false);
}

void UpdateWindow::refuse(const char* message, platform::UniqueFd download) {
    // The download goes only while its hidden name still leads to it: a
    // file another program put there is not ours to delete.
    struct stat held {
    }, named{};
    if (!unverified_.empty() && download && ::fstat(download.get(), &held) == 0 &&
        ::lstat(unverified_.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(unverified_.c_str());
    if (download) platform::letGoElsewhere(std::move(download));
    platform::Beep();
    platform::MsgBox(message);
    finish(false);
}

void UpdateWindow::UpdateSocket_DownloadComplete(const QUrl&, int, const std::string&) {
    CancelBtn->setEnabled(false);
    // The one descriptor taken here is both checked and unpacked, so the
    // bytes unpacked are the bytes verified, whatever happens to the name.
    platform::UniqueFd archive(::open(unverified_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!archive) return refuse(kArchiveUnreadable);
    platform::HTTPSocket::GetOutcome fetched;
    const QByteArray sig =
        UpdateSocket->get(UpdateServer::signatureUrl(), kSignatureTimeoutMs, kMaxSignatureBytes, fetched);
    if (fetched == platform::HTTPSocket::GetOutcome::TooLarge) return refuse(kSignatureMalformed, std::move(archive));
    if (fetched == platform::HTTPSocket::GetOutcome::ConnectionFailed)
        return refuse(kSignatureUnreachable, std::move(archive));
    checkAndUnpack(std::move(archive), unverified_, sig.toStdString());
}

// The check hashes the whole archive and the unpacking writes every member:
// both run as a job, while the bar follows them and Cancel stops them.
void UpdateWindow::checkAndUnpack(platform::UniqueFd download, const std::string& hiddenPath,
                                  const std::string& signatureFile) {
    busy_ = true;
    unverified_ = hiddenPath;
    release_ = std::make_shared<DownloadedRelease>(std::move(download), hiddenPath, DownloadFolderItem, signatureFile,
                                                   newVersion_.toStdString(), UpdateServer::publicKey());
    if (afterEntry_) release_->setAfterEntry(afterEntry_);
    MyBar->setMaximum(100);
    MyBar->setValue(0);
    // A work that throws ends the window as a Cancel does.
    job_->run([release = release_](platform::WorkControl&) { return release->run(); },
              [this](DownloadedRelease::Outcome outcome) { settle(static_cast<int>(outcome)); },
              DownloadedRelease::Outcome::Stopped);
    progressTimer_->start();
    CancelBtn->setEnabled(true);
}

// The check fills the first half of the bar, the unpacking the second.
void UpdateWindow::showProgress() {
    if (!release_) return;
    auto part = [](const platform::WorkControl& c) {
        return c.total() ? std::min(1.0, double(c.done()) / double(c.total())) : 0.0;
    };
    const double whole = release_->unpacking().done() > 0 || release_->unpacking().total() > 0
                             ? 0.5 + 0.5 * part(release_->unpacking())
                             : 0.5 * part(release_->checking());
    MyBar->setValue(int(whole * 100));
}

void UpdateWindow::settle(int outcome) {
    progressTimer_->stop();
    std::shared_ptr<DownloadedRelease> release = std::move(release_);
    unverified_.clear();  // the work let go of the hidden name while it was ours
    const std::string installer = release->installer();
    const std::string message = release->message();
    const ReleaseSignature::Result signature = release->signatureResult();
    // The release holds the download's last descriptor, its name already
    // gone: closing it frees the whole download, which takes the kernel a
    // while for hundreds of megabytes.
    platform::letGoElsewhere(std::move(release));
    using Outcome = DownloadedRelease::Outcome;
    switch (static_cast<Outcome>(outcome)) {
    case Outcome::Done: installerPackage = installer; return finish(true);
    case Outcome::Stopped: return finish(false);
    case Outcome::Replaced: return refuse(kDownloadReplaced);
    case Outcome::Failed: return report(QString::fromStdString(message));
    case Outcome::Refused: break;
    }
    switch (signature) {
    case ReleaseSignature::Result::Valid:
    case ReleaseSignature::Result::Unreadable: return refuse(kArchiveUnreadable);
    case ReleaseSignature::Result::NoKey: return refuse(kNoKey);
    case ReleaseSignature::Result::Missing: return refuse(kSignatureMissing);
    case ReleaseSignature::Result::Malformed: return refuse(kSignatureMalformed);
    case ReleaseSignature::Result::OtherVersion: return refuse(kSignatureOtherVersion);
    case ReleaseSignature::Result::Mismatch: return refuse(kSignatureMismatch);
    }
}

void UpdateWindow::finish(bool ok) {
    if (!ok) installerPackage.clear();
    if (release_) {
        // Cancelled while the work runs: it stops and undoes what it did on
        // its own thread; the window never waits for it.
        release_->requestStop();
        job_->release();
        platform::letGoElsewhere(std::move(release_));
    }
    progressTimer_->stop();
    busy_ = false;
    Validate = ok;
    hide();
}

}  // namespace update
