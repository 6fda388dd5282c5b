#include "platform/qt/DocumentOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// The desktop's opener either ends within this, telling whether a program
// took the file, or is itself running that program (xdg-open does so when
// no desktop service is there to hand the file to).
constexpr auto kAnswerWait = std::chrono::seconds(5);

// The name's own bytes go percent-encoded: decoded as text, a name that is
// not UTF-8 would reach the opener as another name.
QUrl fileUrl(const std::string& path) {
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode);
}

bool runOpenerAndConfirm(const std::string& url) {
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
    if (rc != 0) return false;
    // The answer is awaited on a thread of its own: the windows go on
    // painting meanwhile, and no click or key is taken before it came.
    std::atomic<bool> answer{true};  // still running: it is the program that took the file
    QEventLoop loop;
    std::thread waiter([&] {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || r < 0) {
                answer = r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (QCoreApplication::instance()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiter.join();
    return answer;
}

class DesktopOpener final : public DocumentOpener {
public:
    bool open(const std::string& path) override {
        // A file URL carries the path as data: no part of it is ever read as
        // a command or an option by the desktop's opener.
        return QDesktopServices::openUrl(fileUrl(path));
    }
    bool openAndConfirm(const std::string& path) override {
        return runOpenerAndConfirm(fileUrl(path).toEncoded().toStdString());
    }
    bool openUrl(const std::string& url) override {
        const QUrl u = link(url);
        return !u.isEmpty() && QDesktopServices::openUrl(u);
    }
    void openThenTell(const std::string& target, bool isLink, QObject* context,
                      std::function<void(bool)> answered) override {
        const QUrl u = isLink ? link(target) : fileUrl(target);
        QPointer<QObject> alive(context);
        // The answer takes up to a few seconds; the global pool's threads
        // are waited for when the program ends, so none outlives it.
        QThreadPool::globalInstance()->start(
            [url = u.toEncoded().toStdString(), alive, answered = std::move(answered)] {
                const bool taken = !url.empty() && runOpenerAndConfirm(url);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [alive, answered, taken] {
                        if (alive) answered(taken);
                    },
                    Qt::QueuedConnection);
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
