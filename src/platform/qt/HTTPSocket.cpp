#include "platform/qt/HTTPSocket.h"

#include "platform/programs/JobReaper.h"
#include "platform/programs/LetGoElsewhere.h"
#include "platform/qt/BackgroundJob.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/ReplacingFile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <thread>

namespace platform {

namespace {

bool isHttp(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The body as sent: no decoding that would make it larger than the
    // length announced and counted.
    req.setRawHeader("Accept-Encoding", "identity");
    return req;
}

int statusOf(const QNetworkReply& reply) { return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

bool is2xx(int status) { return status >= 200 && status <= 299; }

}  // namespace

// The download once named by its commit, and whether the socket still
// wants it: whichever of the commit's thread and the socket comes second
// removes it, while the name still holds it, never on the window's thread
// (the last name of hundreds of megabytes goes with their blocks).
struct HTTPSocket::CommitState {
    std::mutex mutex;
    bool letGo = false;
    bool named = false;
    UniqueFd folder;
    std::string name;
    struct stat own {};
    void remove() {
        struct stat at {};
        if (::fstatat(folder.get(), name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_dev == own.st_dev &&
            at.st_ino == own.st_ino)
            ::unlinkat(folder.get(), name.c_str(), 0);
        named = false;
    }
};

SystemError::Reason failureOfReply(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::HostNotFoundError) return SystemError::Reason::NameNotResolved;
    return SystemError::Reason::LostConnection;
}

int HTTPSocket::codeOf(SystemError::Reason reason) {
    switch (reason) {
    case SystemError::Reason::FileNotWritable: return 100;
    case SystemError::Reason::LostConnection: return 102;
    case SystemError::Reason::NameNotResolved: return 103;
    case SystemError::Reason::DownloadBusy: return 106;
    case SystemError::Reason::TooLarge: return 108;
    case SystemError::Reason::LengthMismatch: return 109;
    default: return 0;
    }
}

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent),
      manager_(new QNetworkAccessManager(this)),
      stall_(new QTimer(this)),
      commit_(new BackgroundJob(this)) {
    stall_->setSingleShot(true);
    connect(stall_, &QTimer::timeout, this, &HTTPSocket::onStalled);
}

HTTPSocket::~HTTPSocket() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        delete reply_.data();
    }
    letGoOfCommit();
    dropFile();
}

void HTTPSocket::letGoOfCommit() {
    commit_->release();
    committing_ = false;
    const std::shared_ptr<CommitState> state = std::move(commitState_);
    if (!state) return;
    const std::lock_guard lock(state->mutex);
    state->letGo = true;
    if (state->named)
        JobReaper::instance().adopt(std::thread([state] {
            const std::lock_guard removing(state->mutex);
            state->remove();
        }));
}

void HTTPSocket::dropFile() {
    if (!file_ && !folderFd_) return;
    struct Held {
        std::unique_ptr<UniqueFd> folder;
        std::unique_ptr<ReplacingFile> file;  // borrows the folder: goes first, as declared last
    };
    letGoElsewhere(Held{std::move(folderFd_), std::move(file_)});
}

void HTTPSocket::disconnectFromHost() {
    if (committing_) return letGoOfCommit();
    QNetworkReply* reply = reply_.data();
    if (!reply) return;
    stall_->stop();
    reply_.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    dropFile();  // removes the partial temporary file
}

QByteArray HTTPSocket::get(const QUrl& url, int timeoutMs, qint64 maxBytes) {
    GetOutcome outcome;
    return get(url, timeoutMs, maxBytes, outcome);
}

QByteArray HTTPSocket::get(const QUrl& url, int timeoutMs, qint64 maxBytes, GetOutcome& outcome) {
    outcome = GetOutcome::ConnectionFailed;
    if (!isHttp(url)) return {};
    QNetworkReply* reply = manager_->get(requestFor(url));
    bool tooBig = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    deadline.start(timeoutMs);
    // Paint and network events go on; clicks and keys wait until the fetch
    // ended, so no command starts while this one is half done.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    QByteArray body;
    const int status = statusOf(*reply);
    if (tooBig) {
        outcome = GetOutcome::TooLarge;
    } else if (reply->error() == QNetworkReply::NoError && is2xx(status)) {
        body = reply->readAll();
        outcome = GetOutcome::Body;
        if (body.size() > maxBytes) {
            body.clear();
            outcome = GetOutcome::TooLarge;
        }
    } else if (status != 0 && !is2xx(status) && reply->error() != QNetworkReply::InsecureRedirectError) {
        outcome = GetOutcome::NoSuchFile;  // the server answered, without the file
    }
    reply->disconnect();
    reply->deleteLater();
    return body;
}

void HTTPSocket::getToFile(const QUrl& url, const std::string& folder, const std::string& name, qint64 maxBytes) {
    // Errors found before any exchange still arrive as events, after the
    // caller's handler returned, as a failed connection would.
    auto later = [this](SystemError::Reason why) {
        QTimer::singleShot(0, this, [this, why] { emit errorOccurred(why); });
    };
    if (reply_ || committing_) return later(SystemError::Reason::DownloadBusy);
    if (!isHttp(url)) return later(SystemError::Reason::LostConnection);

    folderFd_ = std::make_unique<UniqueFd>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd_->valid()) return later(SystemError::Reason::FileNotWritable);
    // Unnamed until whole: a download the process never finishes (killed,
    // the machine off) leaves nothing in the user's folder.
    file_ = std::make_unique<ReplacingFile>(folderFd_->get(), name, ReplacingFile::Mode::Replace,
                                            ReplacingFile::Temporary::Unnamed);
    if (!file_->valid()) {
        file_.reset();
        folderFd_.reset();
        return later(SystemError::Reason::FileNotWritable);
    }
    folder_ = folder;
    name_ = name;
    writeFailed_ = false;
    maxBytes_ = maxBytes;
    tooLarge_ = false;
    pastAnnounced_ = false;

    announced_ = -1;
    received_ = 0;
    stalled_ = false;

    reply_ = manager_->get(requestFor(url));
    // Bounded memory whatever the size: the body goes to disk as it comes.
    reply_->setReadBufferSize(1 << 20);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &HTTPSocket::onHead);
    connect(reply_, &QNetworkReply::readyRead, this, &HTTPSocket::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HTTPSocket::onFinished);
    // Any sign of life, a redirect's included, puts off the stall.
    connect(reply_, &QNetworkReply::downloadProgress, stall_, [this] { stall_->start(stallLimitMs_); });
    stall_->start(stallLimitMs_);
}

void HTTPSocket::onHead() {
    if (!reply_) return;
    stall_->start(stallLimitMs_);
    // Only a 2xx body is the file; an error page's length is not shown.
    if (!is2xx(statusOf(*reply_)) || !reply_->hasRawHeader("Content-Length")) return;
    bool ok = false;
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (!ok || length < 0) return;
    announced_ = length;
    if (maxBytes_ >= 0 && announced_ > maxBytes_) {
        tooLarge_ = true;
        reply_->abort();
        return;
    }
    emit receiveProgress(0, announced_);
}

void HTTPSocket::onReadyRead() {
    if (!reply_ || writeFailed_ || tooLarge_) return;
    stall_->start(stallLimitMs_);
    if (!is2xx(statusOf(*reply_))) {
        reply_->readAll();  // an error page: dropped, reported when finished
        return;
    }
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
    qint64 limit = maxBytes_;
    if (announced_ >= 0 && (limit < 0 || announced_ < limit)) limit = announced_;
    if (limit >= 0 && received_ + chunk.size() > limit) {
        tooLarge_ = true;
        pastAnnounced_ = limit == announced_ && (maxBytes_ < 0 || received_ + chunk.size() <= maxBytes_);
        reply_->abort();
        return;
    }
    if (!file_->write(chunk.constData(), static_cast<std::size_t>(chunk.size()))) {
        writeFailed_ = true;
        reply_->abort();
        return;
    }
    received_ += chunk.size();
    // Counted here rather than taken from the reply's own progress, which
    // is rationed in time: a body that stops after its first bytes still
    // shows them.
    emit receiveProgress(received_, announced_ < 0 ? 0 : announced_);
}

void HTTPSocket::onStalled() {
    if (!reply_) return;
    stalled_ = true;
    reply_->abort();
}

void HTTPSocket::onFinished() {
    QNetworkReply* reply = reply_.data();
    if (!reply) return;
    onReadyRead();
    reply_.clear();
    stall_->stop();
    reply->disconnect(this);
    reply->deleteLater();

    const int status = statusOf(*reply);
    if (writeFailed_) return fail(SystemError::Reason::FileNotWritable);
    if (tooLarge_) return fail(pastAnnounced_ ? SystemError::Reason::LengthMismatch : SystemError::Reason::TooLarge);
    if (stalled_) return fail(SystemError::Reason::LostConnection);
    // The redirect's own status is no answer of the server asked.
    if (reply->error() == QNetworkReply::InsecureRedirectError) return fail(SystemError::Reason::LostConnection);
    if (status != 0 && !is2xx(status)) return refuse(status);
    if (reply->error() != QNetworkReply::NoError || status == 0) return fail(failureOfReply(*reply));
    commitThenTell(reply->url(), status);
}

// Bringing hundreds of megabytes to the disk takes as long as the disk
// needs: the window's thread goes on meanwhile. The file takes its name only
// once whole on the disk; a download let go of meanwhile removes it again,
// while the name still holds it.
void HTTPSocket::commitThenTell(const QUrl& url, int status) {
    auto state = std::make_shared<CommitState>();
    state->name = name_;
    state->folder.reset(::fcntl(folderFd_->get(), F_DUPFD_CLOEXEC, 0));
    if (!state->folder || ::fstat(file_->fd(), &state->own) != 0) return fail(SystemError::Reason::FileNotWritable);
    commitState_ = state;
    committing_ = true;
    commit_->run(
        [file = std::move(file_), folder = std::move(folderFd_), state](WorkControl&) mutable {
            const bool named = file->commit(true);
            file.reset();
            folder.reset();
            const std::lock_guard lock(state->mutex);
            state->named = named;
            if (state->letGo && named) state->remove();
            return named && !state->letGo;
        },
        [this, url, status](bool named) {
            committing_ = false;
            commitState_.reset();
            if (!named) return fail(SystemError::Reason::FileNotWritable);
            emit downloadComplete(url, status, folder_ + "/" + name_);
        },
        false);
}

void HTTPSocket::fail(SystemError::Reason why) {
    dropFile();  // removes the partial temporary file
    emit errorOccurred(why);
}

void HTTPSocket::refuse(int status) {
    dropFile();
    emit answerRefused(status);
}

}  // namespace platform
