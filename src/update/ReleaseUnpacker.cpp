#include "update/ReleaseUnpacker.h"

#include "platform/system/DebugLog.h"
#include "zip/ZipEntry.h"

#include <exception>
#include <unistd.h>

namespace update {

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
            if (!extractor_) extractor_ = std::make_unique<zip::ArchiveExtractor>(archive_, root_);
            // No destination (a name that leaves the folder, a link on the
            // way) fails with the message Extract gives it.
            const auto entry = archive_.Entry(next_);
            std::string message;
            if (!extractor_->WaitFor(next_++, message)) {
                extractor_.reset();
                return fail("Extraction error about " + entry->RawPath() + ". " + message);
            }
            return State::Working;
        }
        extractor_.reset();
        if (!archive_.Close()) return fail("Extraction error : " + archive_.ErrorMessage());
        ::unlink(archivePath_.c_str());
        return State::Done;
    } catch (const std::exception& e) {
        platform::debugLog("ReleaseUnpacker::Step", e.what());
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

} // namespace update
