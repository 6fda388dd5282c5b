#pragma once
// One member of a zip archive: its 46-byte central directory record kept
// whole, its name and comment as stored, its central extra field, and the
// path components derived from the name.
//
// Paths on disk are POSIX paths (std::string, bytes). Entries are made by
// ZipArchive only and share its ZipArchiveData.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zip/MacBinaryHeader.h"

namespace platform {
class RootedFolderOpener;
}

namespace zip {

class ZipArchiveData;
class ZipExtraField;
class SeqDataOutputStream;
struct PreparedEntryFile;

// A Macintosh file's information in MacBinary header form (big-endian).
using MacBinaryHeaderBlock = MacBinaryBlock;
using MacBinaryHeaderRef = std::optional<MacBinaryHeaderBlock>;

class ZipEntry : public std::enable_shared_from_this<ZipEntry> {
public:
    static constexpr std::size_t kRecordSize = 46;

    // `header` is the 46-byte central record; `extra` may be null (an empty,
    // locked field is made). Raises platform::RuntimeException when the
    // record is not 46 bytes.
    ZipEntry(std::shared_ptr<ZipArchiveData> d, std::string header, std::string zipEncName,
             std::shared_ptr<ZipExtraField> extra, std::string zipEncComment);

    // --- the record ---------------------------------------------------
    std::int32_t CompressedSize() const;
    std::int32_t Size() const;
    std::int32_t CompressionMethod() const;
    bool IsEncrypted() const;
    bool IsTextFile() const;
    std::int32_t OSMadeBy() const;
    std::int32_t ExternalFileAttributes() const;
    // The entry's local date and time as Unix seconds; nullopt when the
    // record holds none (time and date both 0).
    std::optional<std::int64_t> Time() const;
    bool CanExtract() const;
    std::string& z_Header() { return header; }
    const std::string& z_Header() const { return header; }
    // Unsigned 32-bit fields of the record, for 64-bit arithmetic.
    std::uint32_t recordUInt32(std::size_t offset) const;
    std::uint16_t recordUInt16(std::size_t offset) const;

    // --- name, comment, extra fields -----------------------------------
    const std::string& RawPath() const { return sysEncName; }
    bool IsDirectory() const { return isFolder; }
    // The last component; platform::OutOfBoundsException when there is none.
    std::string Name() const;
    void GetPath(std::vector<std::string>& parts) const;
    bool SameRawPath(const std::string& rawPath) const;
    const std::string& Comment() const { return sysEncComment; }
    const std::string& z_origEncodedName() const { return zipEncName; }
    const std::string& z_origEncodedComment() const { return zipEncComment; }
    const std::string& ErrorMessage() const { return errmsg; }
    // Where the last failure that raised an exception happened and what was
    // raised, for developers; the message keeps the user's general text.
    const std::string& errorDetail() const { return errorDetail_; }
    void setErrorDetail(std::string detail) { errorDetail_ = std::move(detail); }
    // platform::RuntimeException when the field is not locked.
    std::shared_ptr<ZipExtraField> ExtraFieldInCentralDir() const;
    // The local header's extra field, read from the archive; null on failure.
    std::shared_ptr<ZipExtraField> ExtraField();

    void SetComment(const std::string& text);
    void SetExtraFieldInCentralDir(std::shared_ptr<ZipExtraField> field);
    void SetTextFileFlag(bool isText);
    void SetOSMadeBy(std::int32_t host);
    void SetExternalFileAttributes(std::int32_t attributes);

    // --- extraction ----------------------------------------------------
    // The destination path of this entry below `root`, creating the folders
    // that lead to it; nullopt when a step fails or would leave `root`.
    std::optional<std::string> MakeDestination(const std::string& root, bool resolveAliases);
    std::optional<std::string> MakeDestinationChild(const std::optional<std::string>& parent, const std::string& part,
                                                    bool resolveAliases);
    bool Extract(const std::optional<std::string>& dest);
    bool Extract(const std::optional<std::string>& dest, bool ignored);
    bool Extract(const std::optional<std::string>& dest, bool decodeMB, bool setExec);
    // Decodes into caller-given outputs (either may be null).
    bool Extract(bool decodeMB, SeqDataOutputStream* dataOut, SeqDataOutputStream* rsrcOut,
                 MacBinaryHeaderRef& macBinaryHeader);
    bool Verify();
    bool ApplyUnixPermissions(const std::string& dest);
    bool ApplyUnixPermissions(const std::string& dest, std::int32_t attributes);
    // The names of the place MakeDestination puts the entry, below its root,
    // when every component of the path is a plain name; empty otherwise (a
    // "..", a "." or an empty component among them).
    std::vector<std::string> plainDestinationNames() const;
    // Every folder below its root the last MakeDestination went through or
    // made on its way ("/"-joined, each with the folders that lead to it),
    // and a folder entry's own place: where the walk went, ".", ".." and
    // empty components taken as it took them. Nothing before any.
    std::vector<std::string> destinationFolders() const;
    // True when the last MakeDestination placed the entry at a plain name
    // below its root, which preparePlaced and commitPlaced can extract.
    bool canExtractPlaced() const;
    // Extract(dest) for that place in two steps, its folder opened through
    // `folders` (a walker of the same root that the calling thread owns), so
    // entries of one archive can be decoded on several threads and still
    // take effect in the archive's order: the file entry decoded into a
    // temporary file (null on failure, with the message set), then given its
    // name and information.
    std::unique_ptr<PreparedEntryFile> preparePlaced(platform::RootedFolderOpener& folders);
    // For a folder entry, on the walker of the last MakeDestination: the
    // folder made (`made` tells whether it was new) and its header read.
    std::unique_ptr<PreparedEntryFile> preparePlacedFolder(bool& made);
    bool commitPlaced(PreparedEntryFile& file);
    // The items this entry's extractions wrote (the file and a folder
    // entry's folder, known by device and inode from their own descriptors
    // as they were written; the companion, looked at as soon as it was
    // written), whatever names they have by now: a caller moves on only
    // what the extraction made.
    // Its birth time too where the file system keeps one (birth 0 0 where
    // not), so an inode number freed and given to a newer file is not
    // taken for it.
    struct WrittenItem {
        dev_t device;
        ino_t inode;
        std::int64_t birthSeconds;
        std::uint32_t birthNanoseconds;
    };
    const std::vector<WrittenItem>& writtenItems() const { return written_; }
    // True when the last MakeDestination, Extract or prepare failed because
    // the process had no descriptor left (the message then says so): a
    // caller holding descriptors of its own may give them back and try the
    // entry again.
    bool ranOutOfDescriptors() const { return descriptorsRanOut_; }
    // Sets the message of a step that failed with `err`, naming the want of
    // descriptors when that was the cause rather than blaming the place.
    void failPlacing(const char* text, int err);
    // True when extracting into `dest` would touch the folder given to the
    // last MakeDestination or the archive file itself: such an entry is
    // skipped, and a caller must not delete what stands at `dest`.
    bool isProtectedDestination(const std::string& dest) const;

    // The member decoder. Either output may be null. `isFolder` true makes the
    // call header-only.
    bool z_unzip(SeqDataOutputStream* dataOut, SeqDataOutputStream* rsrcOut, bool decodeMB, bool isFolder,
                 MacBinaryHeaderRef& macBinaryHeader);
    void z_setAppleDoubleEntry(const std::shared_ptr<ZipEntry>& companion);
    const std::shared_ptr<ZipEntry>& companionEntry() const { return appleDoubleEntry; }
    bool isAppleDoubleCompanion() const { return thisIsTheAppleDoubleEntry; }
    bool hasDittoName() const { return z_hasDittoName; }

    // --- Macintosh information (defined with the MacBinary / AppleDouble code)
    bool z_unzipMBHdr(bool isAppleDouble, const std::string& bytes, MacBinaryHeaderRef& header,
                      std::int64_t& rsrcOffset);
    static std::int32_t UTCOffsetInMinutes();
    bool GetMacBinaryHeader(MacBinaryHeaderRef& header);
    // Returns the item's path afterwards (it changes when the item takes its Macintosh name).
    std::string ApplyMacBinaryInformation(const std::string& item, const MacBinaryHeaderRef& header);
    // Returns the item's path after a possible rename.
    std::string z_adjustMacFilename(const std::string& macName, std::int32_t scriptCode, const std::string& item);
    bool z_icMapFilename(const std::string& fileName, std::string& type, std::string& creator);
    void EnableMacBinary1Detection(bool enable) { supportMB1 = enable; }
    void EnableFileLocking(bool enable) { lockFiles = enable; }

    // Fields the Macintosh-information code reads and writes.
    const std::shared_ptr<ZipArchiveData>& data() const { return d; }
    const std::shared_ptr<ZipExtraField>& centralExtra() const { return extra; }
    void setErrorMessage(const std::string& text) { errmsg = text; }

private:
    void z_setup();
    void z_checkRawPath();
    bool extractInto(const std::string& dest, bool decodeMB, bool setExec);
    bool placedByMakeDestination(const std::string& dest) const;
    bool extractAt(int folderFd, const std::string& name, bool decodeMB, bool setExec);
    std::unique_ptr<PreparedEntryFile> prepareFileAt(int folderFd, const std::string& name, bool decodeMB,
                                                     bool setExec);
    bool commitPrepared(PreparedEntryFile& file);
    // A new file found its free name taken at its commit: what was written
    // replaces the name instead, and `written` names the file that does.
    bool replaceInstead(PreparedEntryFile& file, std::optional<WrittenItem>& written);
    std::unique_ptr<PreparedEntryFile> prepareFolderAt(int folderFd, const std::string& name, bool decodeMB,
                                                       bool* made);

    std::string sysEncComment;
    std::string zipEncName;
    std::string header;  // 46 bytes, little-endian
    std::shared_ptr<ZipExtraField> extra;
    std::string zlib_prefix;
    std::string errmsg;
    std::string errorDetail_;
    std::vector<WrittenItem> written_;
    bool descriptorsRanOut_ = false;
    std::vector<std::string> path;
    bool isFolder = false;
    std::shared_ptr<ZipArchiveData> d;
    std::string sysEncName;
    std::string zipEncComment;
    bool supportMB1 = false;
    bool lockFiles = false;
    std::shared_ptr<ZipEntry> appleDoubleEntry;
    bool z_hasDittoName = false;
    bool thisIsTheAppleDoubleEntry = false;
    std::string lastRoot_;  // the root of the last MakeDestination
    // Where the last MakeDestination put the entry: the path it returned,
    // the folders below the root that hold it, and its last component ("."
    // when the name ends by naming a folder, "" for the root itself).
    std::string destPath_;
    std::vector<std::string> destFolders_;
    std::string destName_;
    // The folders the last MakeDestination opened below the root, making
    // them where missing: a parent a ".." walked out of, then destFolders_.
    std::vector<std::vector<std::string>> wayFolders_;
};

}  // namespace zip
