/*
 * Walks the extra field's records once, in the constructor, and remembers two things: where the
 * last qualifying Macintosh record starts, and the two times when the whole field is one Unix
 * record. The getters read only what the constructor found. GetTypeCreatorName reads the
 * remembered record from data_ again and relies on the walk's bounds check. makeMacRecord writes
 * the same layout that GetTypeCreatorName reads.
 */
#include "zip/ZipExtraField.h"

#include <algorithm>

#include "platform/system/ByteOrder.h"

namespace zip {
namespace {

using platform::bytes::appendLe16;
using platform::bytes::le16;
using platform::bytes::le32;

// Cuts or NUL-pads to exactly four bytes, so "ab" becomes "ab" followed by two zero bytes.
std::string fourBytes(const std::string& code) {
    std::string out = code.substr(0, 4);
    out.resize(4, '\0');
    return out;
}

}  // namespace

ZipExtraField::ZipExtraField(std::shared_ptr<ZipArchiveData> d, std::string bytes)
    : d_(std::move(d)), data_(std::move(bytes)) {
    const std::size_t len = data_.size();
    std::size_t p = 0;
    // Every bound below is checked before the bytes it covers are read.
    while (p + 4 < len) {
        std::size_t s = le16(data_, p + 2);
        // A size of 0 would never advance p, and a size past the end would let later reads leave
        // the buffer, so either one ends the walk.
        if (s == 0 || p + 4 + s > len) break;
        std::uint16_t id = le16(data_, p);
        // 12 is the smallest Macintosh body: signature, type and creator. Each later qualifying
        // record overwrites zpitRec_, so the last one wins.
        if (s >= 12 && le32(data_, p + 4) == kZpitSignature && (id == kMacWithName || id == kMacNoName))
            zpitRec_ = static_cast<std::int64_t>(p);
        p += s + 4;
    }
    // Read little-endian, the first word holds header ID 0x5855 in its low half and body size 8 in
    // its high half. The field must be exactly that one record.
    if (zpitRec_ < 0 && len == 12 && le32(data_, 0) == 0x00085855u) {
        hasUXonly_ = true;
        accTime_ = static_cast<std::int32_t>(le32(data_, 4));
        modTime_ = static_cast<std::int32_t>(le32(data_, 8));
    }
}

bool ZipExtraField::GetTypeCreatorName(std::string& type, std::string& creator, std::string& name) const {
    if (data_.empty() || zpitRec_ < 0) return false;
    const std::size_t r = static_cast<std::size_t>(zpitRec_);
    const std::uint16_t id = le16(data_, r);
    const std::size_t size = le16(data_, r + 2);
    std::size_t typeAt;
    std::string macName;
    if (id == kMacWithName && size >= 13) {
        std::size_t n = static_cast<unsigned char>(data_[r + 8]);
        // The body is the signature (4), the length byte (1), the name (n), then type and creator
        // (8), which totals 13 + n. A 5-byte name therefore needs a size of 18.
        if (size < 13 + n) return false;  // type and creator would lie outside the record
        macName = data_.substr(r + 9, n);
        typeAt = r + 9 + n;
    } else if (id == kMacNoName && size >= 12) {
        typeAt = r + 8;
    } else {
        return false;
    }
    // The walk guaranteed r + 4 + size <= length, so typeAt + 8 is within the field.
    type = data_.substr(typeAt, 4);
    creator = data_.substr(typeAt + 4, 4);
    name = std::move(macName);
    return true;
}

bool ZipExtraField::GetUnixTimes(std::int32_t& accTime, std::int32_t& modTime) const {
    if (accTime_ == 0) return false;
    accTime = accTime_;
    modTime = modTime_;
    return true;
}

std::string ZipExtraField::makeMacRecord(const std::string& type, const std::string& creator,
                                         const std::string& macName) {
    const std::string name = macName.substr(0, 255);
    const std::size_t k = name.empty() ? 0 : name.size() + 1;
    std::string out;
    out.reserve(k + 16);
    appendLe16(out, k == 0 ? kMacNoName : kMacWithName);
    appendLe16(out, static_cast<std::uint16_t>(k + 12));
    out += "ZPIT";
    if (k != 0) {
        out.push_back(static_cast<char>(name.size()));
        out += name;
    }
    out += fourBytes(type);
    out += fourBytes(creator);
    return out;
}

}  // namespace zip
