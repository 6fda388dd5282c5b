#pragma once
// State that an archive shares with its entries and extra fields: the open
// archive stream, the entry list (numbered from 1, element 0 never used), the
// name encoding, options and flags, and the small helpers all of them use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zip/ArchiveStream.h"
#include "zip/ZipTextEncoding.h"

namespace zip {

class ExtractionFolders;
class ZipEntry;
class ZipProgressNotifier;

class ZipArchiveData {
public:
    ZipArchiveData();

    bool dirty = false;
    ZipProgressNotifier* monitor = nullptr;  // not owned; nullptr when none
    // entries_1[0] is always null; entries_1[i] is entry i.
    std::vector<std::shared_ptr<ZipEntry>> entries_1;
    std::string theFile;                       // the archive's path
    std::shared_ptr<ArchiveStream> zipStream;  // null while closed
    std::int32_t copyChunkSize = 0;
    ZipTextEncoding archiveEncoding = ZipTextEncoding::UTF8;
    ZipTextEncoding filenameEncoding = ZipTextEncoding::UTF8;
    ZipTextEncoding dosLatinUS = ZipTextEncoding::DOSLatinUS;
    std::int32_t defaultOSMadeBy = 0;
    bool addUnixPerm = false;
    bool dittoFormat = false;
    // The directory as read, and the positions in it of the records the
    // pairing took out of the entry list (companions and "__MACOSX" folders):
    // the directory writer puts those back where they were.
    std::vector<std::shared_ptr<ZipEntry>> recordsAsRead;
    std::vector<std::size_t> pairedAway;
    // The destination entries are being extracted into (null until the
    // first MakeDestination).
    std::shared_ptr<ExtractionFolders> extraction;

    std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_1.size()) - 1; }

    // "/" and "\" written as "-": an item name as one path component.
    static std::string cleanName(const std::string& name);
    // UTF-8 text to the bytes stored in the archive (DOS Latin US passes
    // through Windows Latin 1 first, so a character outside it is lost).
    std::string encodeForZip(const std::string& text) const;
    // Stored bytes to UTF-8 text.
    std::string decodeFromZip(const std::string& bytes) const;
    // nullopt selects the fallback (UTF-8).
    void setArchiveEncoding(std::optional<ZipTextEncoding> encoding);
    static ZipTextEncoding findFileNameEncoding() { return ZipTextEncoding::UTF8; }

    // A central record with flag bit 3 whose local header carries the same
    // flags without it. localFlags -1 reads them from the archive.
    bool isFakeEntry(const std::string& centralRecord, std::int32_t localFlags);

    // The upper / lower 16 bits of a 32-bit value.
    static std::int32_t shiftRight16(std::int32_t v);
    static std::int32_t shiftLeft16(std::int32_t v);

    // Unix mode of an item (type and permission bits), 0 on failure; returns
    // 0 or a negative errno.
    static std::int32_t getUnixPermissionsFromFile(const std::string& path, std::int32_t& mode);
    // mode = (mode AND mask) OR bits, written without following a link.
    // Set-user and set-group bits are never written. 0 or a negative errno.
    static std::int32_t updateUnixPermissions(const std::string& path, std::int32_t mask, std::int32_t bits);
    // The item's reference: its path when it exists (never following a final link).
    static std::optional<std::string> makeFSRef(const std::string& path);

    // 1-based position of the last occurrence of `find` in `text`; 0 when none.
    static std::int32_t lastInStr(const std::string& text, const std::string& find);
};

}  // namespace zip
