/*
 * Serves reads from three sources in turn: the prefix string, then streamLen bytes from the
 * archive stream, then the suffix string. The constructor fixes the total in leftToRead. Read
 * limits each request to that total and deducts it. fetch drains each source through its own
 * counter, so one request can cross from one source into the next. Platform runtime exceptions and
 * allocation failures become an empty result with error -1.
 */
#include "zip/ZipBinaryStreamReader.h"

#include "zip/FailureDetail.h"

#include <algorithm>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"

namespace zip {

ZipBinaryStreamReader::ZipBinaryStreamReader(ArchiveStream& stream, std::int64_t rangeLength, std::string prefix,
                                             std::string suffix)
    : theStream(stream), prefixStr(std::move(prefix)), suffixStr(std::move(suffix)) {
    prefixLen = static_cast<std::int64_t>(prefixStr.size());
    suffixLen = static_cast<std::int64_t>(suffixStr.size());
    // A negative range length counts as empty, so only the prefix and suffix are served.
    streamLen = rangeLength < 0 ? 0 : rangeLength;
    leftToRead = prefixLen + streamLen + suffixLen;
}

std::string ZipBinaryStreamReader::Read(std::int32_t count) {
    std::int64_t n = count;
    // Example: with 10 bytes left and count 64, n becomes 10; the next call finds 0 left, sets
    // kNothingLeft and returns empty.
    if (leftToRead < count) {
        n = leftToRead;
        if (n == 0) errCode = kNothingLeft;
    }
    // A zero or negative count returns empty and leaves errCode untouched.
    if (n <= 0) return {};
    // Deducted before fetch runs, so the bytes count as consumed even when fetch then fails.
    leftToRead -= n;
    try {
        return fetch(n);
    } catch (const platform::RuntimeException& e) {
        failureDetail("ZipBinaryStreamReader::Read", e);
        errCode = -1;
        return {};
    } catch (const std::bad_alloc& e) {
        failureDetail("ZipBinaryStreamReader::Read", e);
        errCode = -1;
        return {};
    }
}

std::string ZipBinaryStreamReader::fetch(std::int64_t count) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    std::int64_t wanted = count;
    while (wanted > 0) {
        if (prefixLen > 0) {
            const std::int64_t k = std::min(prefixLen, wanted);
            out.append(prefixStr, 0, static_cast<std::size_t>(k));
            // Erasing what was served keeps index 0 as the next prefix byte for the following
            // call.
            prefixStr.erase(0, static_cast<std::size_t>(k));
            prefixLen -= k;
            wanted -= k;
        } else if (streamLen > 0) {
            const std::int64_t k = std::min(streamLen, wanted);
            const std::size_t before = out.size();
            out.resize(before + static_cast<std::size_t>(k));
            const std::size_t got = theStream.readInto(out.data() + before, static_cast<std::size_t>(k));
            // Shrinks the result to what readInto actually delivered.
            out.resize(before + got);
            // The counters go down by what was asked: a range that runs past
            // the end of the file just gives a shorter result.
            streamLen -= k;
            wanted -= k;
        } else if (suffixLen > 0) {
            const std::int64_t k = std::min(suffixLen, wanted);
            out.append(suffixStr, 0, static_cast<std::size_t>(k));
            suffixStr.erase(0, static_cast<std::size_t>(k));
            suffixLen -= k;
            wanted -= k;
        } else {
            // All three sources are used up.
            break;
        }
    }
    return out;
}

}  // namespace zip
