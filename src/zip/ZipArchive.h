#pragma once
// A zip archive file: opening, reading the central directory into entries,
// entry access and closing. Failures are reported by the result and
// ErrorMessage(); misuse (no directory read, index out of range) is raised.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zip/ZipArchiveData.h"
#include "zip/ZipTextEncoding.h"

namespace zip {

class ZipEntry;
class ZipExtraField;
class ZipProgressNotifier;

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens `file` (a path; nullopt means none given), with UTF-8 names.
    bool Open(const std::optional<std::string>& file, bool writable);
    bool Open(const std::optional<std::string>& file, bool writable, std::optional<ZipTextEncoding> encoding);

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
    const std::string& Comment() const { return comment_; }
    bool Close();

    bool IsOpen() const;
    bool IsWritable() const;
    bool UsesAppleDittoFormat() const { return d->dittoFormat; }
    void SetProgressMonitor(ZipProgressNotifier* monitor) { d->monitor = monitor; }
    ZipProgressNotifier* ProgressMonitor() const { return d->monitor; }

    std::shared_ptr<ZipExtraField> MakeZipExtraField(const std::string& bytes);

    // State the writing side works on.
    const std::shared_ptr<ZipArchiveData>& Data() const { return d; }
    std::int64_t StartOfDirectory() const { return startOfDirInArchive; }
    bool CentralDirectoryCorrupted() const { return centralDirCorrupted; }

private:
    void z_setup();
    bool z_readDirectory();
    bool z_writeDirectory();

    bool entriesRead = false;
    std::string errmsg;
    std::string comment_;
    double maxIntPlus1 = 2147483648.0;
    bool writeMode = false;
    std::int64_t startOfDirInArchive = 0;
    bool justCreated = false;
    bool marked = false;
    std::shared_ptr<ZipArchiveData> d;
    bool centralDirCorrupted = false;
};

} // namespace zip
