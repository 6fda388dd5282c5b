#include "update/ReleaseUnpacker.h"

#include "zip/ZipEntry.h"

#include <exception>
#include <unistd.h>

ReleaseUnpacker::ReleaseUnpacker(std::string archivePath) : archivePath_(std::move(archivePath)) {
    const std::size_t slash = archivePath_.find_last_of('/');
    root_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : archivePath_.substr(0, slash));
}

ReleaseUnpacker::State ReleaseUnpacker::fail(std::string message) {
    message_ = std::move(message);
    return State::Failed;
}

bool ReleaseUnpacker::Open() {
    if (archive_.Open(archivePath_, false)) return true;
    fail("Extraction error : " + archive_.ErrorMessage());
    return false;
}

ReleaseUnpacker::State ReleaseUnpacker::Step() {
    try {
        if (next_ <= archive_.EntryCount()) {
            const auto entry = archive_.Entry(next_++);
            // No destination (a name that leaves the folder, a link on the
            // way) reaches Extract as none and fails there with its message.
            const std::optional<std::string> dest = entry->MakeDestination(root_, false);
            if (!entry->Extract(dest)) return fail("Extraction error about " + entry->RawPath() + ". " + entry->ErrorMessage());
            return State::Working;
        }
        if (!archive_.Close()) return fail("Extraction error : " + archive_.ErrorMessage());
        ::unlink(archivePath_.c_str());
        return State::Done;
    } catch (const std::exception&) {
        return fail("Extraction error : Unexpected error (exception)");
    }
}

ReleaseUnpacker::State ReleaseUnpacker::Run() {
    if (!Open()) return State::Failed;
    State s;
    while ((s = Step()) == State::Working) {
    }
    return s;
}

bool ReleaseUnpacker::Open(int fd) {
    if (archive_.Open(fd, archivePath_)) return true;
    fail("Extraction error : " + archive_.ErrorMessage());
    return false;
}
