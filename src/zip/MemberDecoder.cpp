#include "zip/MemberDecoder.h"

#include <algorithm>

#include "zip/MemberDataReader.h"
#include "zip/SeqDataOutputStream.h"
#include "zip/ZipProgressNotifier.h"

namespace zip {

namespace {

std::string deflateError(std::int32_t value) {
    return "An error " + std::to_string(value) + " occured while deflation";
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

MemberDecoder::MemberDecoder(ZipEntry& entry, MemberDataReader& reader, std::string& buffer,
                             ZipProgressNotifier* monitor, Outputs outputs)
    : entry_(entry), reader_(reader), buf_(buffer), monitor_(monitor), out_(outputs) {}

void MemberDecoder::fail(const std::string& message) {
    entry_.setErrorMessage(message);
    failed_ = true;
}

bool MemberDecoder::Run(Header header, bool deflated, std::int64_t size, std::int64_t chunk,
                        MacBinaryHeaderRef& macBinaryHeader) {
    deflated_ = deflated;
    size_ = size;
    SeqDataOutputStream* current = out_.headerOnly ? nullptr : out_.data;
    std::int64_t remaining = size;
    // After the header pass, the next one ends where a plain chunk would.
    std::int64_t adjustment = 0;
    if (monitor_ && !out_.headerOnly) monitor_->EntryProgress(entry_, clamp32(size), 0, abort_);

    while (remaining > 0 && !abort_) {
        const ForkSplitter::Pass pass = splitter_.next(chunk + adjustment, chunk, remaining, consumed_);
        if (pass.startsRsrc) {
            if (out_.data && !out_.data->Close()) {
                writeError_ = true;
                break;
            }
            if (out_.rsrc && !out_.rsrc->Open()) {
                entry_.setErrorMessage("Opening destination rsrc fork failed");
                return false;
            }
            current = out_.rsrc;
        } else if (pass.target == ForkSplitter::Target::Drop) {
            current = nullptr;
        }
        std::int64_t n = pass.length;
        adjustment = 0;
        if (header != Header::None) {
            n = header == Header::AppleDouble ? kAppleDoubleHeader : kMacBinaryHeader;
            adjustment = -n;
        }
        if (!readPass(n)) break;

        bool headerTaken = false;
        if (header != Header::None) {
            const Header taken = header;
            header = Header::None;
            if (!takeHeader(taken, macBinaryHeader)) break;
            headerTaken = macBinaryHeader.has_value();
        }
        if (out_.headerOnly) break;

        if (!headerTaken && current && !current->Write(buf_)) {
            writeError_ = true;
            break;
        }
        remaining -= n;
        if (monitor_ && remaining > 0)
            monitor_->EntryProgress(entry_, clamp32(size), clamp32(size - remaining), abort_);
    }
    return true;
}

// One pass of `n` bytes into the buffer; false when fewer came (the data
// ended, or was damaged).
bool MemberDecoder::readPass(std::int64_t n) {
    // Same-sized passes reuse the buffer as it is: nothing is cleared.
    buf_.resize(static_cast<std::size_t>(n));
    const std::size_t got = reader_.readInto(buf_.data(), buf_.size());
    if (deflated_) {
        const std::int32_t ev = reader_.ErrorValue();
        if (ev != 0 && ev != MemberDataReader::kStreamEnd) {
            fail(deflateError(ev));
            return false;
        }
    }
    buf_.resize(got);
    consumed_ += static_cast<std::int64_t>(got);
    return static_cast<std::int64_t>(got) >= n;
}

// The header in the buffer; false when decoding stops here (a damaged
// header, or forks that do not fit the member).
bool MemberDecoder::takeHeader(Header header, MacBinaryHeaderRef& macBinaryHeader) {
    std::int64_t offset = splitter_.rsrcOffset();
    if (!entry_.z_unzipMBHdr(header == Header::AppleDouble, buf_, macBinaryHeader, offset)) {
        failed_ = true;
        return false;
    }
    if (!macBinaryHeader) return true;
    const auto dataLength =
        static_cast<std::int32_t>(MacBinaryHeader::get32(*macBinaryHeader, MacBinaryHeader::kDataLength));
    const auto rsrcLength =
        static_cast<std::int32_t>(MacBinaryHeader::get32(*macBinaryHeader, MacBinaryHeader::kRsrcLength));
    return splitter_.split(offset, dataLength, rsrcLength, consumed_, size_);
}

// Every byte was taken: the stream must end here and its trailer must
// match. Reading on makes the inflater check the CRC-32 and size even when
// the last chunk ended just before the end of the deflate data, and shows a
// member that would expand past its declared size.
void MemberDecoder::checkEnd(std::uint32_t crc) {
    if (out_.headerOnly || failed_ || writeError_ || abort_ || consumed_ != size_) return;
    if (deflated_ && reader_.ErrorValue() != MemberDataReader::kStreamEnd) {
        char extraByte;
        const std::size_t more = reader_.readInto(&extraByte, 1);
        const std::int32_t ev = reader_.ErrorValue();
        if (more > 0) {
            fail("Data appears to be corrupted");
        } else if (ev != MemberDataReader::kStreamEnd) {
            fail(deflateError(ev));
        }
    } else if (!deflated_ && reader_.crc() != crc) {
        fail("Data appears to be corrupted");
    }
}

void MemberDecoder::finish(std::uint32_t crc) {
    checkEnd(crc);
    if (monitor_ && !out_.headerOnly) monitor_->EntryProgress(entry_, clamp32(size_), clamp32(size_), abort_);
    if (out_.rsrc && !out_.rsrc->Close()) writeError_ = true;
    if (out_.data && !out_.data->Close()) writeError_ = true;
}

bool MemberDecoder::report() {
    if (failed_) return false;
    if (abort_) {
        entry_.setErrorMessage("Aborted");
        return false;
    }
    if (writeError_) {
        entry_.setErrorMessage("File write error (disk full?)");
        return false;
    }
    if (!out_.headerOnly && consumed_ != size_) {
        entry_.setErrorMessage("Data appears to be corrupted");
        return false;
    }
    return true;
}

}  // namespace zip
