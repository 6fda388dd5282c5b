#pragma once
// The HTTP client: a synchronous GET that hands back the body, and an
// asynchronous GET into a file with progress, error and completion events.
//
// Only a 2xx answer counts: anything else is an empty body (synchronous) or
// an answerRefused signal (asynchronous), so an error page is never taken for
// the document asked for. A redirect is followed only on the same scheme,
// host and port: one leading anywhere else fails as a lost connection, so
// nothing is ever fetched from a host the caller did not name.
#include "platform/system/SystemError.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace platform {

class BackgroundJob;
class ReplacingFile;
class UniqueFd;

class HTTPSocket : public QObject {
    Q_OBJECT
public:
    // The number a message shows for a failure below HTTP: the classic
    // socket numbering the program's messages always showed (0 for a reason
    // that is not the client's). Kept apart from any status a server answers.
    static int codeOf(SystemError::Reason reason);

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // Fetches `url` and returns its body; empty on any failure, on an answer
    // that is not 2xx, when the body passes maxBytes, or when `timeoutMs`
    // (the whole exchange, name lookup included) runs out. While it waits
    // the windows keep painting but no user input is taken in, so no
    // command can start in the middle.
    QByteArray get(const QUrl& url, int timeoutMs, qint64 maxBytes = 1 << 20);
    // Why a get brought what it brought.
    enum class GetOutcome { Body, NoSuchFile, TooLarge, ConnectionFailed };
    QByteArray get(const QUrl& url, int timeoutMs, qint64 maxBytes, GetOutcome& outcome);

    // Starts fetching `url` into the file `name` of `folder`. The body goes
    // into a hidden temporary file beside it, which takes the name only when
    // the whole body arrived with a 2xx status; on failure it is removed and
    // whatever stood at the name is left alone. A body announced larger than
    // maxBytes (when not negative), or growing past it or past the length
    // announced, ends the download at once with TooLarge (past the length
    // announced but within maxBytes: LengthMismatch), before the bytes
    // past the limit are written. No byte for the stall limit ends it with
    // LostConnection.
    void getToFile(const QUrl& url, const std::string& folder, const std::string& name, qint64 maxBytes = -1);
    // Also while the whole body is brought to the disk, before its name is given.
    bool isDownloading() const { return !reply_.isNull() || committing_; }
    // Stops a running download at once: the connection is closed, the
    // partial file deleted (the body brought to the disk meanwhile, once
    // named, too), and no event follows. Nothing running, nothing done.
    void disconnectFromHost();
    // How long a download may go without receiving a byte (the answer's
    // head included) before it ends with LostConnection.
    static constexpr int kStallLimitMs = 30000;
    void setStallLimit(int ms) { stallLimitMs_ = ms; }

signals:
    // totalBytes is 0 when the server announced no length.
    void receiveProgress(qint64 bytesReceived, qint64 totalBytes);
    // A failure below HTTP, a reason of the client's.
    void errorOccurred(platform::SystemError why);
    // The server answered with a status that is not 2xx.
    void answerRefused(int status);
    // `file` is the full path of the completed file.
    void downloadComplete(const QUrl& url, int status, const std::string& file);

private:
    void onHead();
    void onReadyRead();
    void onFinished();
    void onStalled();
    void fail(SystemError::Reason why);
    void refuse(int status);
    // The body brought to the disk and named, apart from this thread; then
    // the completion, or FileNotWritable.
    void commitThenTell(const QUrl& url, int status);
    // The file being written and its folder go apart from this thread: an
    // unnamed temporary of hundreds of megabytes is freed at its close.
    void dropFile();

    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<UniqueFd> folderFd_;
    std::unique_ptr<ReplacingFile> file_;
    std::string folder_, name_;
    bool writeFailed_ = false;
    qint64 maxBytes_ = -1;
    bool tooLarge_ = false;
    bool pastAnnounced_ = false;
    qint64 announced_ = -1;  // the Content-Length of a 2xx answer; -1 while none is known
    qint64 received_ = 0;
    bool stalled_ = false;
    int stallLimitMs_ = kStallLimitMs;
    QTimer* stall_ = nullptr;
    BackgroundJob* commit_ = nullptr;
    bool committing_ = false;
    // What the commit and a download let go of meanwhile share, to decide
    // which of them removes the file once named.
    struct CommitState;
    std::shared_ptr<CommitState> commitState_;
    // The commit under way is no longer wanted: what it names goes.
    void letGoOfCommit();
};

// Why a reply failed below HTTP.
SystemError::Reason failureOfReply(const QNetworkReply& reply);

}  // namespace platform
