// The member decoder: checks the local header against the central record,
// copies or inflates the member in chunks, and splits MacBinary members and
// AppleDouble companions into data fork, resource fork and header.
#include <algorithm>
#include <memory>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"
#include "zip/MemberDataReader.h"
#include "zip/SeqDataOutputStream.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipProgressNotifier.h"

namespace zip {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50u;
constexpr std::int64_t kAppleDoubleHeader = 82;
constexpr std::int64_t kMacBinaryHeader = 128;

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string deflateError(std::int32_t value) {
    return "An error " + std::to_string(value) + " occured while deflation";
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Each thread decodes with its own reader and pass buffer, made once and
// reused for every member (never zeroed again), and reads the archive by
// position, so members of one archive can be decoded on several threads.
// A companion is decoded after its owner has finished with both.
struct DecodeWorkspace {
    MemberDataReader reader;
    std::string buf;
};
thread_local DecodeWorkspace threadWorkspace;
thread_local bool threadWorkspaceBusy = false;

// The thread's workspace, or a fresh one for a decoding started while the
// thread's is in use (from a progress notifier, say).
class WorkspaceLease {
public:
    WorkspaceLease() {
        if (threadWorkspaceBusy) {
            own_ = std::make_unique<DecodeWorkspace>();
            ws_ = own_.get();
        } else {
            threadWorkspaceBusy = true;
            ws_ = &threadWorkspace;
        }
    }
    ~WorkspaceLease() { release(); }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;
    DecodeWorkspace& operator*() const { return *ws_; }
    void release() {
        if (ws_ == &threadWorkspace) threadWorkspaceBusy = false;
        ws_ = nullptr;
    }

private:
    DecodeWorkspace* ws_ = nullptr;
    std::unique_ptr<DecodeWorkspace> own_;
};

}  // namespace

bool ZipEntry::Verify() {
    try {
        MacBinaryHeaderRef hdr;
        return z_unzip(nullptr, nullptr, false, false, hdr);
    } catch (const std::exception&) {
        errmsg = "Internal error (exception)";
        return false;
    }
}

bool ZipEntry::Extract(bool decodeMB, SeqDataOutputStream* dataOut, SeqDataOutputStream* rsrcOut,
                       MacBinaryHeaderRef& macBinaryHeader) {
    macBinaryHeader.reset();
    try {
        if (!dataOut && !rsrcOut && !decodeMB) throw platform::RuntimeException();
        MacBinaryHeaderRef hdr;
        const bool ok = z_unzip(dataOut, rsrcOut, decodeMB, isFolder, hdr);
        macBinaryHeader = hdr;
        return ok;
    } catch (const std::exception&) {
        errmsg = "Internal error (exception)";
        macBinaryHeader.reset();
        return false;
    }
}

bool ZipEntry::z_unzip(SeqDataOutputStream* dataOut, SeqDataOutputStream* rsrcOut, bool decodeMB, bool headerOnly,
                       MacBinaryHeaderRef& macBinaryHeader) {
    macBinaryHeader.reset();
    const std::shared_ptr<ArchiveStream> stream = d->zipStream;
    if (!stream) {
        errmsg = "Archive is closed";
        return false;
    }

    // Local header. It is read together with as much of the member as will
    // be wanted, so a small member takes one read.
    const int fd = stream->FileDescriptor();
    WorkspaceLease lease;
    MemberDataReader& reader = (*lease).reader;
    const std::int64_t localOffset = RecordUInt32(42);
    unsigned char lh[30] = {};
    const std::size_t lhGot =
        reader.ReadAt(fd, localOffset, lh, sizeof lh, 1024 + static_cast<std::int64_t>(RecordUInt32(20)));
    if (lhGot < 4 || le32(lh) != kLocalSignature) {
        errmsg = "Invalid Local File Header signature (archive appears to be severely corrupted)";
        return false;
    }
    const std::uint16_t localFlags = le16(lh + 6);
    const std::uint16_t localMethod = le16(lh + 8);
    std::uint32_t crc = le32(lh + 14);
    std::int64_t compressedSize = le32(lh + 18);
    std::int64_t size = le32(lh + 22);
    const std::int64_t localSize = size;
    const std::int64_t dataOffset = localOffset + 30 + le16(lh + 26) + le16(lh + 28);

    enum class Mode { None, AppleDouble, MacBinary } mode = Mode::None;
    if (thisIsTheAppleDoubleEntry) {
        mode = Mode::AppleDouble;
    } else if (decodeMB && !appleDoubleEntry) {
        if (localSize < kMacBinaryHeader) {
            if (headerOnly) return true;
        } else {
            mode = Mode::MacBinary;
        }
    }

    // Sizes and CRC-32 that follow the data (flag bit 3) are only in the central record.
    if (localFlags & 0x0008u) {
        crc = RecordUInt32(16);
        compressedSize = RecordUInt32(20);
        size = RecordUInt32(24);
    }

    if (mode == Mode::AppleDouble && size < kAppleDoubleHeader) {
        if (headerOnly) return true;
        errmsg = "The AppleDouble header is too short (<82 bytes)";
        return false;
    }
    if (mode == Mode::MacBinary && size < kMacBinaryHeader) {
        if (headerOnly) return true;
        mode = Mode::None;
    }

    if (localMethod != RecordUInt16(10) || crc != RecordUInt32(16) || compressedSize != RecordUInt32(20) ||
        size != RecordUInt32(24) ||
        (localFlags != RecordUInt16(8) &&
         // Flags read as a signed 16-bit value; all bits set would read as
         // the "read them yourself" value, and can never match anyway.
         (localFlags == 0xFFFF || !d->isFakeEntry(header, static_cast<std::int16_t>(localFlags))))) {
        errmsg = "File Headers mismatch";
        return false;
    }
    if (localFlags & 0x0001u) {
        errmsg = "Unsupported format (encrypted)";
        return false;
    }

    const bool deflated = localMethod == 8;
    if (!deflated && localMethod != 0) {
        errmsg = "Unsupported compression method (" + std::to_string(localMethod) + ")";
        return false;
    }
    reader.Start(fd, dataOffset, compressedSize, deflated, crc, static_cast<std::uint32_t>(size));

    if (dataOut && !headerOnly && !dataOut->Open()) {
        errmsg = "Opening destination file failed";
        return false;
    }
    SeqDataOutputStream* current = headerOnly ? nullptr : dataOut;

    ZipProgressNotifier* monitor = d->monitor;
    const std::int64_t chunk = std::max<std::int64_t>(2048, d->copyChunkSize);
    std::int64_t remaining = size;
    std::int64_t consumed = 0;
    std::int64_t adjustment = 0;
    bool split = false;
    std::int64_t dataLeft = 0;
    std::int64_t rsrcOffset = 0;
    std::int64_t rsrcLeft = 0;
    bool rsrcStarted = false;
    bool failed = false;
    bool writeError = false;
    bool abort = false;
    std::string& buf = (*lease).buf;

    if (monitor && !headerOnly) monitor->EntryProgress(*this, clamp32(size), 0, abort);

    while (remaining > 0 && !abort) {
        std::int64_t n;
        if (!split) {
            n = std::min(chunk + adjustment, remaining);
        } else if (dataLeft > 0) {
            n = std::min(chunk + adjustment, dataLeft);
            dataLeft -= n;
        } else if (consumed < rsrcOffset) {
            // The gap before the resource fork is dropped, a chunk at a time
            // so that a far-away fork never asks for a big buffer.
            n = std::min(chunk, rsrcOffset - consumed);
            current = nullptr;
        } else if (rsrcLeft > 0) {
            if (!rsrcStarted) {
                rsrcStarted = true;
                if (dataOut && !dataOut->Close()) {
                    writeError = true;
                    break;
                }
                if (rsrcOut && !rsrcOut->Open()) {
                    errmsg = "Opening destination rsrc fork failed";
                    return false;
                }
                current = rsrcOut;
            }
            n = std::min(chunk + adjustment, rsrcLeft);
            rsrcLeft -= n;
        } else {
            n = std::min(chunk + adjustment, remaining);
            current = nullptr;
        }
        adjustment = 0;
        if (mode == Mode::AppleDouble) {
            n = kAppleDoubleHeader;
            adjustment = -kAppleDoubleHeader;
        } else if (mode == Mode::MacBinary) {
            n = kMacBinaryHeader;
            adjustment = -kMacBinaryHeader;
        }

        // Same-sized passes reuse the buffer as it is: nothing is cleared.
        buf.resize(static_cast<std::size_t>(n));
        const std::size_t got = reader.ReadInto(buf.data(), buf.size());
        if (deflated) {
            const std::int32_t ev = reader.ErrorValue();
            if (ev != 0 && ev != MemberDataReader::kStreamEnd) {
                errmsg = deflateError(ev);
                failed = true;
                break;
            }
        }
        buf.resize(got);
        consumed += static_cast<std::int64_t>(got);
        if (static_cast<std::int64_t>(got) < n) break;

        bool headerTaken = false;
        if (mode != Mode::None) {
            const bool appleDouble = mode == Mode::AppleDouble;
            mode = Mode::None;
            std::int64_t offset = rsrcOffset;
            if (!z_unzipMBHdr(appleDouble, buf, macBinaryHeader, offset)) {
                failed = true;
                break;
            }
            if (macBinaryHeader) {
                headerTaken = true;
                split = true;
                rsrcOffset = offset;
                dataLeft = static_cast<std::int32_t>(MacBinaryHeader::Get32(*macBinaryHeader, MacBinaryHeader::kDataLength));
                rsrcLeft = static_cast<std::int32_t>(MacBinaryHeader::Get32(*macBinaryHeader, MacBinaryHeader::kRsrcLength));
                if (dataLeft < 0 || rsrcLeft < 0 || rsrcOffset < consumed || rsrcOffset + rsrcLeft > size ||
                    consumed + dataLeft > rsrcOffset)
                    break;
            }
        }
        if (headerOnly) break;

        if (!headerTaken && current && !current->Write(buf)) {
            writeError = true;
            break;
        }
        remaining -= n;
        if (monitor && remaining > 0) monitor->EntryProgress(*this, clamp32(size), clamp32(size - remaining), abort);
    }

    // Every byte was taken: the stream must end here and its trailer must
    // match. Reading on makes the inflater check the CRC-32 and size even when
    // the last chunk ended just before the end of the deflate data, and shows
    // a member that would expand past its declared size.
    if (!headerOnly && !failed && !writeError && !abort && consumed == size) {
        if (deflated && reader.ErrorValue() != MemberDataReader::kStreamEnd) {
            char extraByte;
            const std::size_t more = reader.ReadInto(&extraByte, 1);
            const std::int32_t ev = reader.ErrorValue();
            if (more > 0) {
                errmsg = "Data appears to be corrupted";
                failed = true;
            } else if (ev != MemberDataReader::kStreamEnd) {
                errmsg = deflateError(ev);
                failed = true;
            }
        } else if (!deflated && reader.Crc() != crc) {
            errmsg = "Data appears to be corrupted";
            failed = true;
        }
    }

    if (monitor && !headerOnly) monitor->EntryProgress(*this, clamp32(size), clamp32(size), abort);
    if (rsrcOut && !rsrcOut->Close()) writeError = true;
    if (dataOut && !dataOut->Close()) writeError = true;

    // A companion is itself never followed to a companion of its own, so the
    // chain is one step deep whatever names the archive holds. It decodes
    // with the workspace this entry is done with.
    lease.release();
    if (!failed && decodeMB && appleDoubleEntry && !thisIsTheAppleDoubleEntry) {
        if (!appleDoubleEntry->z_unzip(nullptr, rsrcOut, true, headerOnly, macBinaryHeader)) {
            errmsg = appleDoubleEntry->ErrorMessage();
            failed = true;
        } else if (macBinaryHeader) {
            MacBinaryHeader::Put32(*macBinaryHeader, MacBinaryHeader::kDataLength, static_cast<std::uint32_t>(size));
        }
    }

    if (failed) return false;
    if (abort) {
        errmsg = "Aborted";
        return false;
    }
    if (writeError) {
        errmsg = "File write error (disk full?)";
        return false;
    }
    if (!headerOnly && consumed != size) {
        errmsg = "Data appears to be corrupted";
        return false;
    }
    return true;
}

} // namespace zip
