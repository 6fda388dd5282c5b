#include "update/ReleaseUnpacker.h"

#include "platform/system/DebugLog.h"
#include "update/StagedMove.h"
#include "zip/ArchiveStream.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipRecordBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace update {

namespace {

// Millions of bytes, as the download window counts them; rounded so that the
// need is never told smaller nor the room larger than they are.
std::string megabytesUp(std::uint64_t bytes) { return std::to_string((bytes + 999999) / 1000000); }
std::string megabytesDown(std::uint64_t bytes) { return std::to_string(bytes / 1000000); }

const char* const kStopped = "Extraction error : the update was stopped.";

}  // namespace

ReleaseUnpacker::ReleaseUnpacker(std::string archivePath) : archivePath_(std::move(archivePath)) {
    const std::size_t slash = archivePath_.find_last_of('/');
    root_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : archivePath_.substr(0, slash));
}

ReleaseUnpacker::~ReleaseUnpacker() {
    extractor_.reset();
    staging_.remove();
}

ReleaseUnpacker::State ReleaseUnpacker::fail(std::string message) {
    extractor_.reset();
    staging_.remove();
    message_ = std::move(message);
    return State::Failed;
}

bool ReleaseUnpacker::Open() {
    if (!archive_.Open(archivePath_, false)) {
        fail("Extraction error : " + archive_.ErrorMessage());
        return false;
    }
    return checkRoom();
}

bool ReleaseUnpacker::Open(int fd) {
    if (!archive_.Open(fd, archivePath_)) {
        fail("Extraction error : " + archive_.ErrorMessage());
        return false;
    }
    return checkRoom();
}

// What the members will take is known from the directory: no member is
// inflated past the size it declares there.
bool ReleaseUnpacker::checkRoom() {
    struct statvfs fs {};
    if (::statvfs(root_.c_str(), &fs) != 0) {
        fail("Extraction error : the folder for the update cannot be read.");
        return false;
    }
    const std::uint64_t block = fs.f_frsize ? fs.f_frsize : 4096;
    needed_ = 0;
    declared_ = 0;
    for (std::int32_t i = 1; i <= archive_.EntryCount(); ++i) {
        const std::uint64_t size = archive_.Entry(i)->recordUInt32(zip::record::centralHeaderOffsets::kSize);
        declared_ += size;
        // Each item takes whole blocks, and one more for its name.
        needed_ += (size + block - 1) / block * block + block;
    }
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * block;
    if (needed_ <= free) return true;
    fail("Extraction error : the update needs " + megabytesUp(needed_) + " MB to unpack, and the disk has only " +
         megabytesDown(free) + " MB free.");
    return false;
}

ReleaseUnpacker::State ReleaseUnpacker::step() {
    try {
        if (next_ <= archive_.EntryCount()) {
            if (!extractor_) {
                rootFd_.reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!rootFd_) return fail("Extraction error : the folder for the update cannot be written.");
                StagingFolder::removeLeftovers(rootFd_.get());
                if (!staging_.make(rootFd_.get(), root_))
                    return fail("Extraction error : the folder for the update cannot be written.");
                extractor_ = std::make_unique<zip::ArchiveExtractor>(archive_, staging_.path());
            }
            // No destination (a name that leaves the folder, a link on the
            // way) fails with the message Extract gives it.
            const std::int32_t index = next_++;
            const auto entry = archive_.Entry(index);
            std::string message;
            if (!extractor_->waitFor(index, message))
                return fail("Extraction error about " + entry->RawPath() + ". " + message);
            if (afterEntry_) afterEntry_(index);
            return State::Working;
        }
        extractor_.reset();
        if (staging_.valid() && !moveIntoPlace(control_)) return State::Failed;
        staging_.remove();
        // The name is let go of only while it still leads to the archive read.
        struct stat held {
        }, named{};
        const auto& stream = archive_.data()->zipStream;
        const bool haveArchive = stream && stream->IsOpen() && ::fstat(stream->fileDescriptor(), &held) == 0;
        if (!archive_.Close()) return fail("Extraction error : " + archive_.ErrorMessage());
        if (haveArchive && ::lstat(archivePath_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlink(archivePath_.c_str());
        return State::Done;
    } catch (const std::exception& e) {
        platform::debugLog("ReleaseUnpacker::Step", e.what());
        return fail("Extraction error : Unexpected error (exception)");
    }
}

ReleaseUnpacker::State ReleaseUnpacker::Run() {
    if (!Open()) return State::Failed;
    return unpack(nullptr);
}

ReleaseUnpacker::State ReleaseUnpacker::unpack(platform::WorkControl* control) {
    control_ = control;
    State s;
    for (;;) {
        if (platform::WorkControl::stopped(control)) return fail(kStopped);
        const std::int32_t index = next_;
        if ((s = step()) != State::Working) break;
        platform::WorkControl::advance(control,
                                       archive_.Entry(index)->recordUInt32(zip::record::centralHeaderOffsets::kSize));
    }
    control_ = nullptr;
    return s;
}

std::string ReleaseUnpacker::unpacked(const std::string& name) const {
    if (std::find(placed_.begin(), placed_.end(), name) == placed_.end()) return {};
    return root_ == "/" ? "/" + name : root_ + "/" + name;
}

// What the extraction wrote is known by identity, and the folders its
// entries lead through by the names its walk took; nothing else in the
// hidden folder moves.
bool ReleaseUnpacker::moveIntoPlace(const platform::WorkControl* control) {
    std::map<StagedMove::Identity, StagedMove::Birth> written;
    std::set<std::string> folders;
    for (std::int32_t i = 1; i <= archive_.EntryCount(); ++i) {
        const auto entry = archive_.Entry(i);
        for (const auto& item : entry->writtenItems())
            written[{item.device, item.inode}] = {item.birthSeconds, item.birthNanoseconds};
        // Where the extraction's walk went, not what the name says: "/abs/x"
        // and "c//d" lead through "abs" and "c" all the same.
        for (std::string& folder : entry->destinationFolders()) folders.insert(std::move(folder));
    }
    // What the extraction wrote reaches the disk before any of it takes an
    // installed item's place: after a power cut in the middle of the moves,
    // on a file system that does not order data before renames, an item
    // replaced by a file whose bytes never came would be neither version.
    // One sync of the file system, on this worker, rather than one a file.
    if (::syncfs(staging_.fd()) != 0) {
        fail("Extraction error : the unpacked files could not be written to the disk (" +
             std::string(std::strerror(errno)) + ").");
        return false;
    }
    StagedMove move(staging_.fd(), rootFd_.get());
    move.setWritten(std::move(written));
    move.setFolders(std::move(folders));
    struct stat archive {};
    const auto& stream = archive_.data()->zipStream;
    if (stream && stream->IsOpen() && ::fstat(stream->fileDescriptor(), &archive) == 0)
        move.setArchive({archive.st_dev, archive.st_ino});
    // From the first replaced item on, the hidden folder may hold the user's
    // items: it is no longer a leftover to remove, should the run be killed.
    bool unmarkable = true;
    move.setBeforeTakingIn([this, &unmarkable] { return unmarkable = staging_.unmark(); });
    if (move.run(control)) {
        placed_ = move.placed();
        return true;
    }
    std::string message =
        unmarkable ? move.message() : "Extraction error : the folder for the update cannot be written.";
    if (!move.undoneWhole()) {
        // Something replaced may not have come back: the hidden folder,
        // which holds it then, stays.
        message += " Some replaced items are kept in the folder \"" + staging_.name() + "\".";
        staging_.keep();
    }
    fail(std::move(message));
    return false;
}

}  // namespace update
