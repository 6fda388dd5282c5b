#pragma once
// A zip archive file: opening, reading the central directory into entries,
// entry access and closing. Failures are reported by the result and
// ErrorMessage(); misuse (no directory read, index out of range) is raised.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zip/MacBinaryHeader.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipTextEncoding.h"

namespace zip {

class ZipEntry;
class ZipExtraField;
class ZipProgressNotifier;
class SeqDataInputStream;

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens `file` (a path; nullopt means none given), with UTF-8 names.
    bool Open(const std::optional<std::string>& file, bool writable);
    bool Open(const std::optional<std::string>& file, bool writable, std::optional<ZipTextEncoding> encoding);
    // Opens read-only, with UTF-8 names, the archive open at `fd` (duplicated;
    // the caller keeps its own), whose path is `file`.
    bool Open(int fd, const std::string& file);

    static ZipTextEncoding EncodedAsWinLatin1() { return ZipTextEncoding::WinLatin1; }
    static ZipTextEncoding EncodedAsUnicode() { return ZipTextEncoding::UTF8; }
    static ZipTextEncoding EncodedAsMacDefault() { return ZipTextEncoding::MacRoman; }
    static ZipTextEncoding EncodedAsDOSLatinUS() { return ZipTextEncoding::DOSLatinUS; }

    // platform::RuntimeException when no directory is open.
    std::int32_t EntryCount() const;
    // platform::RuntimeException when not open, platform::OutOfBoundsException
    // for an index below 1 or above the count.
    std::shared_ptr<ZipEntry> Entry(std::int32_t index) const;

    const std::string& ErrorMessage() const { return errmsg; }
    // Where the last failure that raised an exception happened and what was
    // raised, for developers; the message keeps the user's general text.
    const std::string& errorDetail() const { return errorDetail_; }
    const std::string& Comment() const { return comment_; }
    bool Close();

    bool IsOpen() const;
    bool IsWritable() const;
    bool UsesAppleDittoFormat() const { return d->dittoFormat; }
    void SetProgressMonitor(ZipProgressNotifier* monitor) { d->monitor = monitor; }
    ZipProgressNotifier* ProgressMonitor() const { return d->monitor; }

    std::shared_ptr<ZipExtraField> MakeZipExtraField(const std::string& bytes);
    // One Macintosh record with type, creator and name (UTF-8, encoded for the archive).
    std::shared_ptr<ZipExtraField> MakeZipExtraField(const std::string& type, const std::string& creator,
                                                     const std::string& name);
    // The record for an item on disk, under the item's own name / the name given;
    // null for a folder given an empty name.
    std::shared_ptr<ZipExtraField> makeZipExtraFieldForItem(const std::string& item);
    std::shared_ptr<ZipExtraField> makeZipExtraFieldForItem(const std::string& item, const std::string& name);
    static MacBinaryBlock MakeMacBinaryHeader(const std::string& item, std::int32_t dataLength, std::int32_t rsrcLength,
                                              const std::string& name);

    // --- writing: adding members (results: entry index from 1, 0 nothing
    // done, or one of the failures below). Items are paths; nullopt stands
    // for none.
    static constexpr std::int32_t kUnexpectedError = -1;
    static constexpr std::int32_t kStoringError = -2;
    static constexpr std::int32_t kSourceNotOpened = -38;  // the file services' "file not open"
    static constexpr std::int32_t kEmptyName = -50;        // the file services' "bad parameter"
    static std::int32_t MacBinaryNever() { return 0; }
    static std::int32_t MacBinarySmart() { return 1; }
    static std::int32_t MacBinaryAlways() { return 2; }
    std::int32_t AddItemWithRawPath(const std::optional<std::string>& item, const std::string& rawPath,
                                    std::int32_t mbMode);
    std::int32_t AddItemToRoot(const std::optional<std::string>& item, std::int32_t mbMode);
    // platform::RuntimeException for a resource stream without a MacBinary header.
    std::int32_t AddItemByStreams(SeqDataInputStream* dataStream, std::int32_t dataLength,
                                  SeqDataInputStream* rsrcStream, std::int32_t rsrcLength,
                                  const std::optional<MacBinaryBlock>& mbHeader, const std::string& rawPath,
                                  std::shared_ptr<ZipExtraField> extra, std::optional<std::int64_t> modDate);
    bool AddFolderContents(const std::optional<std::string>& folder, const std::string& prefix, std::int32_t mbMode,
                           bool followAliases);
    std::int32_t CalcItemSize(const std::optional<std::string>& item, std::int32_t mbMode);
    std::int32_t CalcFolderSize(const std::optional<std::string>& folder, bool followAliases, std::int32_t mbMode);
    // A second name for an entry's member; `modDate` in Unix seconds.
    std::int32_t AddFakeDuplicate(const std::shared_ptr<ZipEntry>& entry, const std::string& rawPath,
                                  std::optional<std::int64_t> modDate, std::shared_ptr<ZipExtraField> extra);
    // A copy of a record; nullopt for an empty one.
    static std::optional<std::string> z_cloneMB(const std::string& block);

    // --- writing: directory, compaction, comment
    bool Flush();
    void Mark();
    bool Rollback();
    bool Compact();
    bool RemoveEntry(std::int32_t index);
    std::shared_ptr<ZipEntry> ReplaceEntry(std::int32_t index, std::shared_ptr<ZipEntry> entry);
    bool SetComment(const std::string& comment);

    // --- paths and options
    static std::string RawPath(const std::string& base, const std::string& item);
    static std::string RawPath(const std::vector<std::string>& components);
    static bool z_sameFolderItem(const std::string& a, const std::string& b);
    static bool IsValidName(const std::string& name);
    static std::string CleanName(const std::string& name);
    void SetDefaultOSMadeBy(std::int32_t value) { d->defaultOSMadeBy = value; }
    std::int32_t DefaultOSMadeBy() const { return d->defaultOSMadeBy; }
    static bool GetUnixPermissions(const std::string& item, std::int32_t& mode);
    void PreserveUnixPermissions(bool flag) { d->addUnixPerm = flag; }
    bool PreservingUnixPermissions() const { return d->addUnixPerm; }
    static double Version() { return 1.3; }
    std::int32_t EntryIdxByRawPath(const std::string& path, std::int32_t startIndex) const;
    std::string z_pathToEncName(const std::string& path) const;
    std::vector<std::string> AllEntriesAsRawPaths() const;

    // State the writing side works on.
    const std::shared_ptr<ZipArchiveData>& data() const { return d; }
    std::int64_t startOfDirectory() const { return startOfDirInArchive; }
    bool centralDirectoryCorrupted() const { return centralDirCorrupted; }

private:
    void z_setup();
    bool z_readDirectory();
    bool z_writeDirectory();
    // The changes written so far become the archive's file.
    bool z_commit();
    // Starts the working copy of a change, with the message of its failure.
    bool z_beginChange();

    struct ItemRef;
    struct Prefetch;    // a file of a walk read and deflated ahead
    struct MemberPlan;  // what z_zip stores
    std::int32_t z_zip(SeqDataInputStream* dataStream, std::int64_t dataLength, SeqDataInputStream* rsrcStream,
                       std::int64_t rsrcLength, const std::optional<MacBinaryBlock>& mbHeader,
                       const std::string& rawPath, std::optional<std::int64_t> modDate,
                       std::shared_ptr<ZipExtraField> extra, Prefetch* ahead = nullptr);
    // z_zip's checks before anything is written: 0, or the failure.
    std::int32_t z_planMember(SeqDataInputStream* dataStream, std::int64_t dataLength, SeqDataInputStream* rsrcStream,
                              std::int64_t rsrcLength, const std::optional<MacBinaryBlock>& mbHeader,
                              const std::string& rawPath, MemberPlan& plan);
    // z_zip's writing: the records and the data of the planned member.
    std::int32_t z_storeMember(const MemberPlan& plan, std::optional<std::int64_t> modDate,
                               const std::shared_ptr<ZipExtraField>& extra, Prefetch* ahead);
    std::int64_t z_addItem(const ItemRef* item, const std::string& rawPath, std::int32_t mbMode, bool storePerms,
                           bool sizeOnly);
    // How z_addFolder walks: whether it follows links to their targets,
    // stores each item's permissions, and only sums the sizes (nothing is
    // written).
    struct FolderOptions {
        bool followAliases = false;
        bool storePerms = false;
        bool sizeOnly = false;
    };
    // z_addFolder's answer when the walk failed or stopped; otherwise it
    // answers 0, or the contents' size when it only sums.
    static constexpr std::int64_t kFolderFailed = -1;
    std::int64_t z_addFolder(int parentFd, const std::string& name, const std::string& shownPath,
                             const std::string& prefix, std::int32_t mbMode, const FolderOptions& options);
    struct FolderWalk;  // z_addFolder's steps
    bool z_abort(const std::string& item, std::int32_t code, const std::string& message, bool mayContinue);
    void z_noWriteMsg();
    bool z_isArchiveFile(unsigned long dev, unsigned long ino) const;
    // Every record the directory holds, in the order it is written: the
    // entries and the records the pairing took out of the list.
    std::vector<std::shared_ptr<ZipEntry>> z_allRecords() const;

    bool entriesRead = false;
    std::string errmsg;
    std::string errorDetail_;
    std::string comment_;
    bool writeMode = false;
    std::int64_t startOfDirInArchive = 0;
    bool marked = false;
    std::int32_t markEntries = 0;
    std::int64_t markDirStart = 0;
    std::shared_ptr<ZipArchiveData> d;
    bool centralDirCorrupted = false;
};

}  // namespace zip
