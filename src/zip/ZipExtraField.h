#pragma once
// The extra-field bytes of one zip record, with the two kinds of record the
// archive cares about: the Macintosh record ("ZPIT", header IDs 0x2605 with a
// name and 0x2705 without) and a lone Unix record "UX" (0x5855: access and
// modification times). A malformed field is never an error: the walk stops at
// the first record that is empty or runs past the end.
#include <cstdint>
#include <memory>
#include <string>

namespace zip {

class ZipArchiveData;

class ZipExtraField {
public:
    static constexpr std::uint16_t kMacWithName = 0x2605;
    static constexpr std::uint16_t kMacNoName = 0x2705;
    static constexpr std::uint16_t kUnixType1 = 0x5855;
    static constexpr std::uint32_t kZpitSignature = 0x5449505A;  // "ZPIT" read little-endian

    ZipExtraField(std::shared_ptr<ZipArchiveData> d, std::string bytes);

    // All the field's bytes ("" for an empty field).
    std::string AsData() const { return data_; }
    bool IsLocked() const { return locked_; }
    void Lock() { locked_ = true; }

    // Type and creator (4 bytes each) and the Macintosh name (bytes as stored)
    // of the last qualifying Macintosh record; false, leaving the arguments
    // alone, when there is no usable one.
    bool GetTypeCreatorName(std::string& type, std::string& creator, std::string& name) const;
    // True when the whole field is exactly one Unix record.
    bool IsUnixType1Only() const { return hasUXonly_; }
    // The lone Unix record's times; false (arguments alone) when its access
    // time is 0 or there is no lone Unix record.
    bool GetUnixTimes(std::int32_t& accTime, std::int32_t& modTime) const;

    const std::shared_ptr<ZipArchiveData>& d() const { return d_; }

    // The bytes of one Macintosh record: 0x2705 for an empty name, else 0x2605
    // with the name (cut to 255 bytes so the length byte stays true). Type and
    // creator are cut or zero-padded to 4 bytes. The name's bytes are used as
    // given: the caller encodes it for the archive first.
    static std::string makeMacRecord(const std::string& type, const std::string& creator, const std::string& macName);

private:
    std::shared_ptr<ZipArchiveData> d_;
    std::string data_;
    bool locked_ = false;
    std::int64_t zpitRec_ = -1;
    bool hasUXonly_ = false;
    std::int32_t accTime_ = 0;
    std::int32_t modTime_ = 0;
};

}  // namespace zip
