// Adding members: single items, folder walks and caller streams, each stored
// by z_zip; fake duplicates.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <set>

#include "platform/identity/FolderItem.h"
#include "platform/macfiles/ResourceForkInput.h"
#include "platform/system/FdIo.h"
#include "platform/system/RuntimeExceptions.h"
#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderChain.h"
#include "platform/walking/FolderReader.h"
#include "zip/ArchiveStream.h"
#include "zip/DescriptorFileReader.h"
#include "zip/FailureDetail.h"
#include "zip/MemberDataWriter.h"
#include "zip/MemberDeflater.h"
#include "zip/RsrcForkReader.h"
#include "zip/SeqDataInputStream.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipProgressNotifier.h"
#include "zip/ZipRecordBuilder.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

// An item a walk found: a name within a folder's descriptor. `follow` lets
// the final open go through a link (aliases that the caller asked to follow).
struct ZipArchive::ItemRef {
    int dirFd = AT_FDCWD;
    std::string name;       // relative to dirFd
    std::string path;       // for messages, the monitor and the Macintosh information
    std::string shownName;  // the name it is stored and described under
    bool follow = false;
    Prefetch* ahead = nullptr;  // the file already opened, read and being deflated
};

// Small files of a walk are opened, read and handed to the deflate workers
// ahead of their turn, so that many of them compress at once; each is still
// written in walk order, by z_zip, from the descriptor opened here.
struct ZipArchive::Prefetch {
    platform::UniqueFd fd;
    struct stat st {};
    std::shared_future<MemberDeflater::Deflated> deflated;
};

namespace {

const char* const kUnexpectedStoring = "An unexpected error occured while storing an item";
const char* const kTooLarge = "The item is too large for a zip archive (2 GB or more)";
const char* const kTooMany = "A zip archive holds at most 65535 entries";
const char* const kWriteFailed = "Write error, the archived item may be corrupted";
constexpr std::int64_t kAheadBudget = 16 << 20;
// Larger files are split into blocks that the workers share anyway.
constexpr std::int64_t kAheadFileLimit = 1 << 20;

std::string baseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The runtime's items are absolute paths.
std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

// The message and result of a member whose data was not written whole.
std::int32_t dataFailure(MemberDataWriter::Outcome outcome, std::string& errmsg) {
    using Outcome = MemberDataWriter::Outcome;
    switch (outcome) {
    case Outcome::Aborted: errmsg = "Aborted"; return 0;
    case Outcome::DataNotOpened: errmsg = "Opening the source data stream failed"; return ZipArchive::kSourceNotOpened;
    case Outcome::RsrcNotOpened: errmsg = "Opening the source rsrc stream failed"; return ZipArchive::kSourceNotOpened;
    case Outcome::WriteFailed: errmsg = kWriteFailed; return ZipArchive::kStoringError;
    case Outcome::ReadShort:
    case Outcome::Written: break;
    }
    errmsg = "Read error, the archived item may be corrupted";
    return ZipArchive::kStoringError;
}

}  // namespace

void ZipArchive::z_noWriteMsg() { errmsg = "Archive was opened read-only"; }

bool ZipArchive::z_isArchiveFile(unsigned long dev, unsigned long ino) const {
    return d->zipStream && d->zipStream->isArchiveFile(static_cast<dev_t>(dev), static_cast<ino_t>(ino));
}

// What z_zip stores: the member's name as the archive encodes it, its
// parts and its length.
struct ZipArchive::MemberPlan {
    std::string name;
    MemberDataWriter::Source source;
    std::int64_t total = 0;
};

std::int32_t ZipArchive::z_zip(SeqDataInputStream* dataStream, std::int64_t dataLength, SeqDataInputStream* rsrcStream,
                               std::int64_t rsrcLength, const std::optional<MacBinaryBlock>& mbHeader,
                               const std::string& rawPath, std::optional<std::int64_t> modDate,
                               std::shared_ptr<ZipExtraField> extra, Prefetch* ahead) {
    try {
        MemberPlan plan;
        if (const std::int32_t refused =
                z_planMember(dataStream, dataLength, rsrcStream, rsrcLength, mbHeader, rawPath, plan))
            return refused;
        return z_storeMember(plan, modDate, extra, ahead);
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::z_zip", e);
        errmsg = kUnexpectedStoring;
        return kStoringError;
    }
}

std::int32_t ZipArchive::z_planMember(SeqDataInputStream* dataStream, std::int64_t dataLength,
                                      SeqDataInputStream* rsrcStream, std::int64_t rsrcLength,
                                      const std::optional<MacBinaryBlock>& mbHeader, const std::string& rawPath,
                                      MemberPlan& plan) {
    if (rawPath.empty()) {
        errmsg = "Name must not be empty";
        return kEmptyName;
    }
    if (!d->zipStream) throw platform::NilObjectException();
    plan.name = z_pathToEncName(rawPath);
    const std::int64_t D = dataStream ? dataLength : 0;
    const std::int64_t R = (rsrcStream && mbHeader) ? rsrcLength : 0;
    if (D < 0 || R < 0) throw platform::RuntimeException("negative length");
    if (mbHeader && (MacBinaryHeader::get32(*mbHeader, MacBinaryHeader::kDataLength) != static_cast<std::uint64_t>(D) ||
                     MacBinaryHeader::get32(*mbHeader, MacBinaryHeader::kRsrcLength) != static_cast<std::uint64_t>(R)))
        throw platform::RuntimeException("MacBinary lengths disagree");
    plan.source = {dataStream, D, rsrcStream, R, mbHeader ? &*mbHeader : nullptr, nullptr};
    plan.total = mbHeader ? MemberDataWriter::macBinaryLength(D, R) : D;
    // Refused before anything is written: a size the records cannot hold
    // would be stored cut short.
    if (plan.total > kMaxMemberSize) {
        errmsg = kTooLarge;
        return kStoringError;
    }
    if (d->EntryCount() + static_cast<std::int64_t>(d->pairedAway.size()) >= kMaxRecords) {
        errmsg = kTooMany;
        return kStoringError;
    }
    return 0;
}

std::int32_t ZipArchive::z_storeMember(const MemberPlan& plan, std::optional<std::int64_t> modDate,
                                       const std::shared_ptr<ZipExtraField>& extra, Prefetch* ahead) {
    std::string extraBytes;
    if (extra) {
        extraBytes = extra->AsData();
        extra->Lock();
    }
    if (plan.name.size() > 0xFFFF || extraBytes.size() > 0xFFFF) throw platform::RuntimeException("field too long");
    const MemberRecordFields fields{
        static_cast<std::uint32_t>(d->defaultOSMadeBy),
        // Other tools read a name without this flag as code page 437.
        static_cast<std::uint16_t>(marksUtf8Name(d->archiveEncoding, plan.name) ? kFlagUtf8Name : 0),
        plan.total > 0 ? kMethodDeflated : kMethodStored, modDate, static_cast<std::uint32_t>(plan.total)};

    if (!z_beginChange()) return kStoringError;
    auto entry = std::make_shared<ZipEntry>(d, ZipRecordBuilder::centralRecord(fields, plan.name, extraBytes),
                                            plan.name, extra, std::string());
    d->dirty = true;
    ArchiveStream& s = *d->zipStream;
    const std::int64_t localOffset = startOfDirInArchive;
    const std::string local = ZipRecordBuilder::localHeader(entry->z_Header(), plan.name, extraBytes);
    s.setPosition(localOffset);
    if (!s.Write(local)) {
        errmsg = kWriteFailed;
        return kStoringError;
    }
    const std::int64_t chunk = d->copyChunkSize > 0 ? d->copyChunkSize : 16384;
    MemberDataWriter writer(s, localOffset + static_cast<std::int64_t>(local.size()), chunk, d->monitor, *entry);
    if (plan.total != 0) {
        MemberDataWriter::Source source = plan.source;
        if (ahead) source.ahead = &ahead->deflated;
        const MemberDataWriter::Outcome outcome = writer.Write(source, plan.total);
        if (outcome != MemberDataWriter::Outcome::Written) return dataFailure(outcome, errmsg);
    }
    // Offsets are 32 bits: the next member or the directory must start within them.
    if (writer.end() > kMaxOffset) {
        errmsg = "The archive would grow past 4 GB, the limit of the zip format";
        return kStoringError;
    }
    const auto compressed = static_cast<std::uint32_t>(writer.CompressedSize());
    if (plan.total != 0) {
        s.setPosition(localOffset + static_cast<std::int64_t>(ZipRecordBuilder::localPatchOffset()));
        if (!s.Write(ZipRecordBuilder::localPatch(writer.crc(), compressed))) {
            errmsg = kWriteFailed;
            return kStoringError;
        }
    }
    ZipRecordBuilder::completeCentral(entry->z_Header(), writer.crc(), compressed,
                                      static_cast<std::uint32_t>(localOffset));
    startOfDirInArchive = writer.end();
    d->entries_1.push_back(entry);
    return d->EntryCount();
}

std::int32_t ZipArchive::AddItemByStreams(SeqDataInputStream* dataStream, std::int32_t dataLength,
                                          SeqDataInputStream* rsrcStream, std::int32_t rsrcLength,
                                          const std::optional<MacBinaryBlock>& mbHeader, const std::string& rawPath,
                                          std::shared_ptr<ZipExtraField> extra, std::optional<std::int64_t> modDate) {
    if (!mbHeader && rsrcStream)
        throw platform::RuntimeException("a resource fork travels only with a MacBinary header");
    if (!writeMode) {
        z_noWriteMsg();
        return 0;
    }
    return z_zip(dataStream, dataLength, rsrcStream, rsrcLength, mbHeader, rawPath, modDate, std::move(extra));
}

std::int64_t ZipArchive::z_addItem(const ItemRef* item, const std::string& rawPath, std::int32_t mbMode,
                                   bool storePerms, bool sizeOnly) {
    if (!sizeOnly && !writeMode) {
        z_noWriteMsg();
        return 0;
    }
    if (!item) {
        errmsg = "no file reference given";
        return 0;
    }
    try {
        // The item is opened once, without following a link unless asked, and
        // everything stored comes from that descriptor.
        platform::UniqueFd fd;
        struct stat st {};
        if (item->ahead) {
            fd = std::move(item->ahead->fd);
            st = item->ahead->st;
        } else {
            fd.reset(::openat(item->dirFd, item->name.c_str(),
                              O_RDONLY | O_CLOEXEC | O_NONBLOCK | (item->follow ? 0 : O_NOFOLLOW)));
            if (fd && ::fstat(fd.get(), &st) != 0) fd.reset();
        }
        if (!fd || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
            errmsg = "Opening the source data stream failed";
            return kSourceNotOpened;
        }
        if (z_isArchiveFile(st.st_dev, st.st_ino)) {
            errmsg = "The archive cannot be added into itself";
            return kStoringError;
        }
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        const bool isFolder = S_ISDIR(st.st_mode);
        std::int64_t D = 0, R = 0;
        if (!isFolder) {
            D = st.st_size;
            if (mbMode > 0) {
                platform::ResourceForkInput fork;
                if (fork.open(item->path) == 0) R = fork.length();
                fork.close();
            }
        }
        if (D > kMaxMemberSize || R > kMaxMemberSize) {
            errmsg = kTooLarge;
            return kStoringError;
        }
        const bool wrap = mbMode == 2 || (mbMode == 1 && R > 0);
        if (sizeOnly) {
            const std::int64_t total = wrap ? MemberDataWriter::macBinaryLength(D, R) : D;
            if (total > kMaxMemberSize) {
                errmsg = kTooLarge;
                return kStoringError;
            }
            return total;
        }
        std::optional<MacBinaryBlock> header;
        if (wrap)
            header = MakeMacBinaryHeader(item->path, static_cast<std::int32_t>(D), static_cast<std::int32_t>(R),
                                         item->shownName);
        const std::shared_ptr<ZipExtraField> extra =
            wrap ? makeZipExtraFieldForItem(item->path, item->shownName) : makeZipExtraFieldForItem(item->path, "");
        std::unique_ptr<SeqDataInputStream> data;
        if (!isFolder) data = std::make_unique<DescriptorFileReader>(std::move(fd));
        std::unique_ptr<SeqDataInputStream> rsrc;
        if (wrap && R > 0) rsrc = std::make_unique<RsrcForkReader>(item->path);
        const std::int32_t r = z_zip(data.get(), D, rsrc.get(), R, header, rawPath,
                                     static_cast<std::int64_t>(st.st_mtime), extra, wrap ? nullptr : item->ahead);
        if (storePerms && r > 0) {
            const auto& e = d->entries_1[static_cast<std::size_t>(r)];
            e->SetOSMadeBy(3);
            e->SetExternalFileAttributes(ZipArchiveData::shiftLeft16(static_cast<std::int32_t>(st.st_mode & 0xFFFF)) |
                                         (e->ExternalFileAttributes() & 0xFFFF));
        }
        return r;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::z_addItem", e);
        errmsg = kUnexpectedStoring;
        return kUnexpectedError;
    }
}

std::int32_t ZipArchive::AddItemWithRawPath(const std::optional<std::string>& item, const std::string& rawPath,
                                            std::int32_t mbMode) {
    if (!item) return static_cast<std::int32_t>(z_addItem(nullptr, rawPath, mbMode, d->addUnixPerm, false));
    const ItemRef ref{AT_FDCWD, *item, absolutePath(*item), baseName(*item), false};
    return static_cast<std::int32_t>(z_addItem(&ref, rawPath, mbMode, d->addUnixPerm, false));
}

std::int32_t ZipArchive::AddItemToRoot(const std::optional<std::string>& item, std::int32_t mbMode) {
    std::string name;
    if (item) {
        name = ZipArchiveData::cleanName(baseName(*item));
        struct stat st {};
        if (::lstat(item->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += "/";
    }
    return AddItemWithRawPath(item, name, mbMode);
}

std::int32_t ZipArchive::CalcItemSize(const std::optional<std::string>& item, std::int32_t mbMode) {
    if (!item) return static_cast<std::int32_t>(z_addItem(nullptr, "", mbMode, false, true));
    const ItemRef ref{AT_FDCWD, *item, absolutePath(*item), baseName(*item), false};
    return static_cast<std::int32_t>(z_addItem(&ref, "", mbMode, false, true));
}

bool ZipArchive::z_abort(const std::string& item, std::int32_t code, const std::string& message, bool mayContinue) {
    errmsg = message;
    bool abort = true;
    if (d->monitor) {
        abort = false;
        d->monitor->ItemError(item, code, message, abort);
    }
    return !mayContinue || abort;
}

// z_addFolder's walk: a folder's files in name order, then each of its
// sub-folders the same way, down a chain of folders of which only a few are
// held open however deep the tree goes.
struct ZipArchive::FolderWalk {
    struct Child {
        std::string name;
        std::string storedName;  // a followed link's target name
        bool follow = false;
        dev_t dev = 0;  // a sub-folder as it was listed
        ino_t ino = 0;
    };
    class Ahead;

    ZipArchive& zip;
    platform::FolderChain& chain;
    std::string& currentItem;  // for the message of an unexpected failure
    const bool followAliases;
    const std::int32_t mbMode;
    const bool storePerms;
    const bool sizeOnly;
    platform::FolderReader reader{};
    double sum = 0;
    // The size a folder's contents may reach and still be answered (a
    // 32-bit signed count).
    static constexpr double kSizeLimit = 2147483648.0;

    // Stores the folder the chain stands in, then its sub-folders; false
    // once the walk is to stop.
    bool addFolder(const std::string& shownPath, const std::string& prefix);
    bool list(const std::string& shownPath, std::vector<Child>& files, std::vector<Child>& folders);
    void sortOut(int fd, const std::string& name, const std::set<std::string>& present, std::vector<Child>& files,
                 std::vector<Child>& folders);
    bool addFiles(const std::vector<Child>& files, const std::string& shownPath, const std::string& prefix);
    bool addSubfolders(const std::vector<Child>& folders, const std::string& shownPath, const std::string& prefix);
};

// Small files of a folder opened, read and handed to the deflate workers
// ahead of their turn, so that many of them compress at once: at most a few
// per worker and a few MiB in all, so memory stays bounded whatever the
// folder holds.
class ZipArchive::FolderWalk::Ahead {
public:
    Ahead(ZipArchive& zip, int folderFd, const std::vector<Child>& files, bool enabled)
        : zip_(zip),
          fd_(folderFd),
          files_(files),
          most_(enabled ? 2 * static_cast<std::size_t>(MemberDeflater::workerCount()) : 0) {}

    // The file at `i` as read ahead, or null; files are asked for in order.
    std::unique_ptr<Prefetch> take(std::size_t i) {
        fill(i);
        std::unique_ptr<Prefetch> pre;
        if (!queue_.empty() && next_ - queue_.size() == i) {
            pre = std::move(queue_.front());
            queue_.pop_front();
            if (pre) bytes_ -= pre->st.st_size;
        }
        return pre;
    }

private:
    void fill(std::size_t from) {
        if (most_ == 0) return;
        if (next_ < from) next_ = from;
        while (next_ < files_.size() && queue_.size() < most_ && bytes_ < kAheadBudget) {
            std::unique_ptr<Prefetch> p = read(files_[next_]);
            if (p) {
                bytes_ += p->st.st_size;
            }
            queue_.push_back(std::move(p));
            ++next_;
        }
    }

    std::unique_ptr<Prefetch> read(const Child& c) {
        auto p = std::make_unique<Prefetch>();
        p->fd.reset(::openat(fd_, c.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (c.follow ? 0 : O_NOFOLLOW)));
        if (!p->fd || ::fstat(p->fd.get(), &p->st) != 0 || !S_ISREG(p->st.st_mode) || p->st.st_size <= 0 ||
            p->st.st_size > kAheadFileLimit || zip_.z_isArchiveFile(p->st.st_dev, p->st.st_ino))
            return nullptr;
        std::string bytes(static_cast<std::size_t>(p->st.st_size), '\0');
        // A file that changed while read goes the ordinary way, which reports it.
        if (platform::preadFull(p->fd.get(), bytes.data(), bytes.size(), 0).bytes != bytes.size()) return nullptr;
        p->deflated = MemberDeflater::deflateAhead(std::move(bytes));
        return p;
    }

    ZipArchive& zip_;
    const int fd_;
    const std::vector<Child>& files_;
    const std::size_t most_;
    std::deque<std::unique_ptr<Prefetch>> queue_;
    std::size_t next_ = 0;
    std::int64_t bytes_ = 0;
};

bool ZipArchive::FolderWalk::addFolder(const std::string& shownPath, const std::string& prefix) {
    currentItem.clear();
    std::vector<Child> files, folders;
    if (!list(shownPath, files, folders)) return false;
    if (!addFiles(files, shownPath, prefix)) return false;
    files.clear();
    return addSubfolders(folders, shownPath, prefix);
}

bool ZipArchive::FolderWalk::list(const std::string& shownPath, std::vector<Child>& files,
                                  std::vector<Child>& folders) {
    const int fd = chain.fd();
    std::vector<std::string> names;
    if (fd >= 0) {
        reader.start(fd);
        platform::FolderRecord r;
        while (reader.next(r)) names.emplace_back(r.name);
    }
    if (fd < 0 || reader.error() != 0) {
        zip.z_abort(shownPath, -1, "The folder could not be listed", false);
        return false;
    }
    std::sort(names.begin(), names.end());
    const std::set<std::string> present(names.begin(), names.end());
    for (const std::string& n : names) {
        currentItem = shownPath + "/" + n;
        sortOut(fd, n, present, files, folders);
    }
    return true;
}

// Puts one listed name with the files or the folders to store, or passes it
// over.
void ZipArchive::FolderWalk::sortOut(int fd, const std::string& n, const std::set<std::string>& present,
                                     std::vector<Child>& files, std::vector<Child>& folders) {
    struct stat st {};
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(st.st_mode)) {
        if (!followAliases) return;
        // A link that leads nowhere or to a folder is passed over.
        if (::fstatat(fd, n.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
        if (zip.z_isArchiveFile(st.st_dev, st.st_ino)) return;
        std::string target(4096, '\0');
        const ssize_t len = ::readlinkat(fd, n.c_str(), target.data(), target.size());
        target.resize(len > 0 ? static_cast<std::size_t>(len) : 0);
        const std::string stored = target.empty() ? n : baseName(target);
        files.push_back({n, stored.empty() ? n : stored, true});
    } else if (S_ISDIR(st.st_mode)) {
        folders.push_back({n, n, false, st.st_dev, st.st_ino});
    } else if (S_ISREG(st.st_mode)) {
        if (zip.z_isArchiveFile(st.st_dev, st.st_ino)) return;
        // With MacBinary the companion's fork travels inside its owner's member.
        if (mbMode > 0 && n.size() > 2 && n.compare(0, 2, "._") == 0 && present.count(n.substr(2))) return;
        files.push_back({n, n, false});
    }
    // Devices, pipes and sockets hold no file data to store.
}

bool ZipArchive::FolderWalk::addFiles(const std::vector<Child>& files, const std::string& shownPath,
                                      const std::string& prefix) {
    const int fd = chain.fd();
    Ahead ahead(zip, fd, files, !sizeOnly && mbMode == 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Child& f = files[i];
        const std::string childPath = shownPath + "/" + f.name;
        currentItem = childPath;
        std::unique_ptr<Prefetch> pre = ahead.take(i);
        bool abort = false;
        if (zip.d->monitor) {
            zip.d->monitor->NextItem(childPath, abort);
            if (abort) return false;
        }
        const std::string path = sizeOnly ? std::string() : prefix + ZipArchiveData::cleanName(f.storedName);
        const ItemRef ref{fd, f.name, childPath, f.storedName, f.follow, pre.get()};
        const std::int64_t r = zip.z_addItem(&ref, path, mbMode, storePerms, sizeOnly);
        if (r < 0 || (r == 0 && !sizeOnly))
            abort = zip.z_abort(childPath, static_cast<std::int32_t>(r), zip.errmsg, true);
        else if (sizeOnly)
            sum += static_cast<double>(r);
        if (abort) return false;
        // A size past what can be answered is known now: the rest of the
        // tree need not be visited to refuse it.
        if (sizeOnly && sum >= kSizeLimit) return false;
    }
    return true;
}

bool ZipArchive::FolderWalk::addSubfolders(const std::vector<Child>& folders, const std::string& shownPath,
                                           const std::string& prefix) {
    for (const Child& sub : folders) {
        const std::string subPath = shownPath + "/" + sub.name;
        currentItem = subPath;
        // It must be the folder listed: one put in its place since is not
        // stored. A folder that cannot be opened is an item that failed, as
        // a file that cannot be: the monitor may let the walk go on.
        if (chain.enter(sub.name, sub.dev, sub.ino) != 0) {
            if (zip.z_abort(subPath, -1, "The folder could not be opened", true)) return false;
            continue;
        }
        const std::string path = sizeOnly ? std::string() : prefix + ZipArchiveData::cleanName(sub.name) + "/";
        const bool goOn = addFolder(subPath, path);
        chain.leave();
        if (!goOn) return false;
    }
    return true;
}

std::int64_t ZipArchive::z_addFolder(int parentFd, const std::string& name, const std::string& shownPath,
                                     const std::string& prefix, std::int32_t mbMode, const FolderOptions& options) {
    std::string current;
    try {
        platform::UniqueFd top(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!top) {
            z_abort(shownPath, -1, "The folder could not be opened", false);
            return kFolderFailed;
        }
        platform::FolderChain chain(top.get());
        FolderWalk walk{*this, chain, current, options.followAliases, mbMode, options.storePerms, options.sizeOnly};
        if (!walk.addFolder(shownPath, prefix)) return kFolderFailed;
        if (options.sizeOnly)
            return walk.sum >= FolderWalk::kSizeLimit ? kFolderFailed : static_cast<std::int64_t>(walk.sum);
        return 0;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::z_addFolder", e);
        z_abort(current, -1, "Unexpected error (exception) in 'z_addFolder'", false);
        return kFolderFailed;
    }
}

bool ZipArchive::AddFolderContents(const std::optional<std::string>& folder, const std::string& prefix,
                                   std::int32_t mbMode, bool followAliases) {
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    if (!folder) {
        errmsg = "no folder reference given";
        return false;
    }
    const std::string joined = prefix + "/";
    std::string path;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        path.push_back(joined[i]);
        if (joined[i] == '/' && i + 1 < joined.size() && joined[i + 1] == '/') ++i;
    }
    // Stored names never begin with "/": the folder's files land at the root.
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    FolderOptions options;
    options.followAliases = followAliases;
    options.storePerms = d->addUnixPerm;
    return z_addFolder(AT_FDCWD, *folder, absolutePath(*folder), path, mbMode, options) != kFolderFailed;
}

std::int32_t ZipArchive::CalcFolderSize(const std::optional<std::string>& folder, bool followAliases,
                                        std::int32_t mbMode) {
    if (!folder) {
        errmsg = "no folder reference given";
        return -1;
    }
    FolderOptions options;
    options.followAliases = followAliases;
    options.sizeOnly = true;
    const std::int64_t size = z_addFolder(AT_FDCWD, *folder, absolutePath(*folder), "", mbMode, options);
    return size == kFolderFailed ? -1 : static_cast<std::int32_t>(size);
}

MacBinaryBlock ZipArchive::MakeMacBinaryHeader(const std::string& item, std::int32_t dataLength,
                                               std::int32_t rsrcLength, const std::string& name) {
    return MacBinaryHeader::makeForItem(item, dataLength, rsrcLength, convertFromUtF8(name, ZipTextEncoding::MacRoman));
}

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const std::string& type, const std::string& creator,
                                                             const std::string& name) {
    return MakeZipExtraField(ZipExtraField::makeMacRecord(type, creator, name.empty() ? name : d->encodeForZip(name)));
}

std::shared_ptr<ZipExtraField> ZipArchive::makeZipExtraFieldForItem(const std::string& item) {
    return makeZipExtraFieldForItem(item, baseName(item));
}

std::shared_ptr<ZipExtraField> ZipArchive::makeZipExtraFieldForItem(const std::string& item, const std::string& name) {
    platform::FolderItem fi(item);
    if (name.empty() && fi.isDirectory()) return nullptr;
    return MakeZipExtraField(fi.macType(), fi.macCreator(), name);
}

std::optional<std::string> ZipArchive::z_cloneMB(const std::string& block) {
    if (block.empty()) return std::nullopt;
    return std::string(block);
}

std::int32_t ZipArchive::AddFakeDuplicate(const std::shared_ptr<ZipEntry>& entry, const std::string& rawPath,
                                          std::optional<std::int64_t> modDate, std::shared_ptr<ZipExtraField> extra) {
    if (!writeMode) {
        z_noWriteMsg();
        return 0;
    }
    if (!entry) {
        errmsg = "no entry reference given";
        return 0;
    }
    try {
        if (d->EntryCount() + static_cast<std::int64_t>(d->pairedAway.size()) >= kMaxRecords) {
            errmsg = kTooMany;
            return kUnexpectedError;
        }
        const std::string name = d->encodeForZip(rawPath);
        std::shared_ptr<ZipExtraField> field = extra ? extra : entry->ExtraField();
        if (!field) field = MakeZipExtraField(std::string());
        field->Lock();
        std::optional<std::string> rec = z_cloneMB(entry->z_Header());
        if (!rec || name.size() > 0xFFFF) throw platform::RuntimeException();
        put16(*rec, centralHeaderOffsets::kNameLength, static_cast<std::uint32_t>(name.size()));
        // The record claims the length of the field it carries, so the next
        // directory write never finds the two at odds.
        put16(*rec, centralHeaderOffsets::kExtraLength, static_cast<std::uint32_t>(field->AsData().size()));
        if (modDate) {
            std::uint32_t time = 0, date = 0;
            ZipRecordBuilder::dosTimeDate(modDate, time, date);
            put16(*rec, centralHeaderOffsets::kTime, time);
            put16(*rec, centralHeaderOffsets::kDate, date);
        }
        // Readers take a record for a second name of a member only when its
        // flags are the member's local ones plus bit 3, so the UTF-8 mark is
        // the shared header's, whatever the new name is: the name keeps the
        // archive's encoding and reads back as given.
        put16(*rec, centralHeaderOffsets::kFlags, get16(*rec, centralHeaderOffsets::kFlags) | kFlagDataDescriptor);
        auto dup = std::make_shared<ZipEntry>(d, std::move(*rec), name, field, entry->z_origEncodedComment());
        d->entries_1.push_back(dup);
        d->dirty = true;
        return d->EntryCount();
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::AddFakeDuplicate", e);
        errmsg = "An unexpected error occured while adding a duplicate item";
        return kUnexpectedError;
    }
}

}  // namespace zip
