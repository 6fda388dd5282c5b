#include "platform/qt/DocumentOpener.h"

#include "platform/qt/ChildWatch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace platform {
namespace {

// How long a last open before the program quits waits for the desktop's
// opener: it mostly ends within this, telling whether a program took the
// file; else it may be running that program itself (xdg-open does so when
// no desktop service is there to hand the file to), or be slow to fail.
constexpr auto kAnswerWait = std::chrono::seconds(5);

// The name's own bytes go percent-encoded: decoded as text, a name that is
// not UTF-8 would reach the opener as another name.
QUrl fileUrl(const std::string& path) {
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode);
}

// Starts the desktop's opener for `url`; -1 when it could not be started.
pid_t startOpener(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attr);
    // Its own session: the program it starts outlives this one.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

DocumentOpener::Answer runOpenerAndConfirm(const std::string& url) {
    using Answer = DocumentOpener::Answer;
    const pid_t pid = startOpener(url);
    if (pid < 0) return Answer::NotTaken;
    if (!QCoreApplication::instance()) {
        // No event loop to wait in: the answer is the opener's end.
        int status = 0;
        pid_t r;
        do r = ::waitpid(pid, &status, 0);
        while (r < 0 && errno == EINTR);
        return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Answer::Taken : Answer::NotTaken;
    }
    // The windows go on painting meanwhile, and no click or key is taken
    // before the answer came. An opener still running when the wait is over
    // may be the program that took the file, or an opener about to fail:
    // the caller says so; the watch reaps it when it ends.
    Answer answer = Answer::StillOpening;
    QEventLoop loop;
    ChildWatch* watch = ChildWatch::watch(pid);
    QObject::connect(watch, &ChildWatch::ended, &loop, [&](bool succeeded) {
        answer = succeeded ? Answer::Taken : Answer::NotTaken;
        loop.quit();
    });
    QTimer::singleShot(kAnswerWait, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

class DesktopOpener final : public DocumentOpener {
public:
    bool open(const std::string& path) override {
        // A file URL carries the path as data: no part of it is ever read as
        // a command or an option by the desktop's opener.
        return QDesktopServices::openUrl(fileUrl(path));
    }
    Answer openAndConfirm(const std::string& path) override {
        return runOpenerAndConfirm(fileUrl(path).toEncoded().toStdString());
    }
    bool openUrl(const std::string& url) override {
        const QUrl u = link(url);
        return !u.isEmpty() && QDesktopServices::openUrl(u);
    }
    void openThenTell(const std::string& target, bool isLink, QObject* context,
                      std::function<void(bool)> answered) override {
        const QUrl u = isLink ? link(target) : fileUrl(target);
        const pid_t pid = u.isEmpty() ? -1 : startOpener(u.toEncoded().toStdString());
        if (pid < 0) {
            QTimer::singleShot(0, context, [answered = std::move(answered)] { answered(false); });
            return;
        }
        // The opener ends when a program took the file or none could, however
        // long that takes: it is reaped then, and the answer goes to the asker
        // while it is still there. The window's thread never waits for it.
        QPointer<QObject> alive(context);
        ChildWatch* watch = ChildWatch::watch(pid);
        QObject::connect(watch, &ChildWatch::ended, watch, [alive, answered = std::move(answered)](bool succeeded) {
            if (alive) answered(succeeded);
        });
    }

private:
    // Only links the desktop hands to a browser or a mail program; an
    // empty link for any other.
    static QUrl link(const std::string& url) {
        const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
        const QString scheme = u.scheme();
        if (!u.isValid() || (scheme != "https" && scheme != "http" && scheme != "mailto")) return QUrl();
        return u;
    }
};

DesktopOpener g_desktop;

DocumentOpener* g_current = &g_desktop;

}  // namespace

void DocumentOpener::openThenTell(const std::string& target, bool isLink, QObject*,
                                  std::function<void(bool)> answered) {
    answered(isLink ? openUrl(target) : open(target));
}

DocumentOpener& documentOpener() { return *g_current; }
void setDocumentOpener(DocumentOpener* o) { g_current = o ? o : &g_desktop; }

}  // namespace platform
