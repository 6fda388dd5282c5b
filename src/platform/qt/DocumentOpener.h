#pragma once
// Opening a file or a link with the program the desktop associates with it
// (the system's "open"), behind an interface so tests can record what was opened.
#include <functional>
#include <string>

class QObject;

namespace platform {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // False when the desktop could not be asked to open it.
    virtual bool open(const std::string& path) = 0;
    // What the desktop said of a file it was given a few seconds for.
    enum class Answer {
        Taken,
        // No program could be found for it, or its program failed at once.
        NotTaken,
        // The desktop's opener was still at work when the wait was over: it
        // may yet fail, or be running the program that took the file.
        StillOpening,
    };
    // Opens the file and waits a few seconds for the desktop's answer. For a
    // last step before the program quits, where a failure told later would
    // reach no one: anything but Taken is for the caller to tell before it
    // quits. A stand-in answers as its open() does.
    virtual Answer openAndConfirm(const std::string& path) { return open(path) ? Answer::Taken : Answer::NotTaken; }
    // Opens a link ("https:", "mailto:") with the desktop's handler for its
    // scheme. Only the real opener reaches the desktop: a stand-in that does
    // not say otherwise opens nothing.
    virtual bool openUrl(const std::string& url) {
        (void)url;
        return false;
    }
    // Opens the file, or with `isLink` the link, and later calls `answered`
    // on the calling thread with whether a program took it; never once
    // `context` is gone. The real opener answers when the desktop's opener
    // ends, however late: false when it failed, true when it handed the file
    // on; while it runs the program itself, nothing is said. It is reaped
    // then, and nothing waits for it meanwhile. A stand-in answers as its
    // open() or openUrl() does, before this returns.
    virtual void openThenTell(const std::string& target, bool isLink, QObject* context,
                              std::function<void(bool)> answered);
};

DocumentOpener& documentOpener();
// Installs `o` (not owned) for the rest of the run, or the real one for nullptr.
void setDocumentOpener(DocumentOpener* o);

}  // namespace platform
