#pragma once
// The download window: shows the running and the offered version, downloads
// the release archive with its progress, refuses it unless its signature
// verifies against the release key, unpacks it beside itself and deletes
// it. The check and the unpacking run as a job (DownloadedRelease): the
// window keeps answering, its bar follows them and Cancel stops them. It
// hides when done; the caller reads Validate and then closes it.
#include <QDialog>
#include <QString>
#include <QUrl>

#include "platform/qt/ControlSet.h"
#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace platform {
class BackgroundJob;
class HTTPSocket;
}

namespace update {

class DownloadedRelease;

class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    // The messages of a refused release (the archive is deleted each time).
    static constexpr const char* kNoKey = "The update cannot be checked: this program has no release key.";
    static constexpr const char* kSignatureMissing = "The update was refused: its signature is missing.";
    static constexpr const char* kSignatureMalformed = "The update was refused: its signature is malformed.";
    static constexpr const char* kSignatureOtherVersion =
        "The update was refused: its signature is for another version than the one offered.";
    static constexpr const char* kArchiveTooLarge = "The update was refused: the download is larger than any release.";
    static constexpr const char* kSignatureUnreachable =
        "The update was refused: its signature could not be fetched, the connection failed.";
    static constexpr const char* kDownloadDamaged =
        "The update was refused: the download was damaged on its way (longer than announced).";
    static constexpr const char* kSignatureMismatch =
        "The update was refused: its signature does not match the downloaded archive.";
    static constexpr const char* kArchiveUnreadable = "The update was refused: the downloaded archive cannot be read.";
    static constexpr const char* kDownloadReplaced =
        "The update was refused: another file took the download's place while its signature was checked.";
    static constexpr const char* kNoFolder = "The folder for the download cannot be used.";

    // The offered version and its date, as the versions file lists them.
    UpdateWindow(const QString& newVersion, const QString& newVersionDate, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    bool Validate = false;
    // The archive's full path once the download started ("Vantorel.zip").
    // The download takes that name only once its signature verified; until
    // then it is a hidden file beside it.
    std::string DownloadFolderItem;
    // After a successful update: the installer package this unpacking
    // wrote, empty when the release held none.
    std::string installerPackage;

    QLabel* VersTxt = nullptr;
    QLabel* NewVersTxt = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* DownloadBtn = nullptr;
    QProgressBar* MyBar = nullptr;
    QLabel* DownloadInfos = nullptr;
    platform::HTTPSocket* UpdateSocket = nullptr;

    void Event_Open();
    void CancelBtn_Action();
    void DownloadBtn_Action();
    void UpdateSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    void UpdateSocket_Error(const platform::SystemError& why);
    void answerRefusedByServer(int status);
    void UpdateSocket_DownloadComplete(const QUrl& url, int status, const std::string& file);

    // The folder the archive goes into and the package is unpacked into: the
    // Downloads folder (the Desktop on systems that had none).
    static std::string downloadFolder();

    bool busy() const { return busy_; }
    // Called on the unpacking's thread after each entry took effect; for
    // tests and benchmarks that hold the work at a chosen point.
    void setAfterEntry(std::function<void(std::int32_t)> hook) { afterEntry_ = std::move(hook); }
    // The check and the unpacking of the download open at `download`, saved
    // under the hidden name `hiddenPath` beside DownloadFolderItem, with
    // `signatureFile` as fetched; what the download's completion starts.
    void checkAndUnpack(platform::UniqueFd download, const std::string& hiddenPath, const std::string& signatureFile);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void finish(bool ok);
    // `download`: the descriptor of the download, whose hidden name goes;
    // it is closed apart from the window's thread, as the kernel frees the
    // whole download then.
    void refuse(const char* message, platform::UniqueFd download = platform::UniqueFd());
    void showProgress();
    void settle(int outcome);
    void report(const QString& message);

    platform::ControlSet controls_;
    QString newVersion_, newVersionDate_;
    platform::BackgroundJob* job_ = nullptr;
    std::shared_ptr<DownloadedRelease> release_;  // shared with the job's thread
    QTimer* progressTimer_ = nullptr;
    std::function<void(std::int32_t)> afterEntry_;
    bool busy_ = false;
    std::string unverified_;  // the hidden name of the download until it verified
};

}  // namespace update
