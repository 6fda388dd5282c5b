// Decoding a member: its local header is checked against the central
// record, then a MemberDecoder copies or inflates the data and splits
// MacBinary members and AppleDouble companions into data fork, resource fork
// and header; a companion follows its owner.
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"
#include "zip/FailureDetail.h"
#include "zip/MemberDataReader.h"
#include "zip/MemberDecoder.h"
#include "zip/SeqDataOutputStream.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipLocalHeader.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

namespace {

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

// The local header, read together with as much of the member as will be
// wanted, so a small member takes one read.
std::optional<ZipLocalHeader> readLocalHeader(MemberDataReader& reader, int fd, const ZipEntry& entry) {
    unsigned char bytes[ZipLocalHeader::kLength] = {};
    const std::int64_t offset = entry.recordUInt32(record::centralHeaderOffsets::kLocalHeaderOffset);
    const std::int64_t ahead =
        1024 + static_cast<std::int64_t>(entry.recordUInt32(record::centralHeaderOffsets::kCompressedSize));
    const std::size_t got = reader.readAt(fd, offset, bytes, sizeof bytes, ahead);
    return ZipLocalHeader::parse(bytes, got, offset);
}

// The header the member's data starts with. `result` is set when decoding
// ends before the data: a header-only call for a member too short to hold
// the header, or a companion too short to be one.
struct HeaderChoice {
    MemberDecoder::Header header = MemberDecoder::Header::None;
    std::optional<bool> result;
};

HeaderChoice chooseHeader(ZipEntry& entry, const ZipLocalHeader& local, bool decodeMB, bool headerOnly) {
    using Header = MemberDecoder::Header;
    HeaderChoice c;
    if (entry.isAppleDoubleCompanion()) {
        c.header = Header::AppleDouble;
    } else if (decodeMB && !entry.companionEntry()) {
        if (local.localSize >= MemberDecoder::kMacBinaryHeader) {
            c.header = Header::MacBinary;
        } else if (headerOnly) {
            c.result = true;
            return c;
        }
    }
    if (c.header == Header::AppleDouble && local.size < MemberDecoder::kAppleDoubleHeader) {
        if (!headerOnly) entry.setErrorMessage("The AppleDouble header is too short (<82 bytes)");
        c.result = headerOnly;
    } else if (c.header == Header::MacBinary && local.size < MemberDecoder::kMacBinaryHeader) {
        if (headerOnly) c.result = true;
        c.header = Header::None;
    }
    return c;
}

}  // namespace

bool ZipEntry::Verify() {
    try {
        MacBinaryHeaderRef hdr;
        return z_unzip(nullptr, nullptr, false, false, hdr);
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::Verify", e);
        errmsg = "Internal error (exception)";
        return false;
    }
}

bool ZipEntry::Extract(bool decodeMB, SeqDataOutputStream* dataOut, SeqDataOutputStream* rsrcOut,
                       MacBinaryHeaderRef& macBinaryHeader) {
    macBinaryHeader.reset();
    try {
        if (!dataOut && !rsrcOut && !decodeMB)
            throw platform::RuntimeException("neither an output nor a header asked for");
        MacBinaryHeaderRef hdr;
        const bool ok = z_unzip(dataOut, rsrcOut, decodeMB, isFolder, hdr);
        macBinaryHeader = hdr;
        return ok;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::Extract(streams)", e);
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
    const int fd = stream->fileDescriptor();
    WorkspaceLease lease;
    MemberDataReader& reader = (*lease).reader;
    std::optional<ZipLocalHeader> local = readLocalHeader(reader, fd, *this);
    if (!local) {
        errmsg = "Invalid Local File Header signature (archive appears to be severely corrupted)";
        return false;
    }
    local->takeLateFields(*this);
    const HeaderChoice choice = chooseHeader(*this, *local, decodeMB, headerOnly);
    if (choice.result) return *choice.result;
    if (const std::string refusal = local->refusal(*this); !refusal.empty()) {
        errmsg = refusal;
        return false;
    }
    reader.start(fd, local->dataOffset, local->compressedSize, local->deflated(), local->crc,
                 static_cast<std::uint32_t>(local->size));
    if (dataOut && !headerOnly && !dataOut->Open()) {
        errmsg = "Opening destination file failed";
        return false;
    }
    MemberDecoder decoder(*this, reader, (*lease).buf, d->monitor, {dataOut, rsrcOut, headerOnly});
    const std::int64_t chunk = std::max<std::int64_t>(2048, d->copyChunkSize);
    if (!decoder.Run(choice.header, local->deflated(), local->size, chunk, macBinaryHeader)) return false;
    decoder.finish(local->crc);

    // A companion is itself never followed to a companion of its own, so the
    // chain is one step deep whatever names the archive holds. It decodes
    // with the workspace this entry is done with.
    lease.release();
    if (!decoder.failed() && decodeMB && appleDoubleEntry && !thisIsTheAppleDoubleEntry) {
        if (!appleDoubleEntry->z_unzip(nullptr, rsrcOut, true, headerOnly, macBinaryHeader)) {
            errmsg = appleDoubleEntry->ErrorMessage();
            return false;
        }
        if (macBinaryHeader)
            MacBinaryHeader::put32(*macBinaryHeader, MacBinaryHeader::kDataLength,
                                   static_cast<std::uint32_t>(local->size));
    }
    return decoder.report();
}

}  // namespace zip
