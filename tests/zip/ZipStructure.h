#pragma once
// A strict walk over an archive's bytes, stricter than any reader: members
// lie back to back from offset 0 in directory order of their offsets, each
// local header agrees with its central record, the directory follows the
// last member and the end record closes the file. Returns "" when all holds,
// else what is wrong first.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ziptest {

inline std::uint32_t rd32(const std::string& s, std::size_t off) {
    if (off + 4 > s.size()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[off + i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
inline std::uint16_t rd16(const std::string& s, std::size_t off) {
    if (off + 2 > s.size()) return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[off]) |
                                      (static_cast<unsigned char>(s[off + 1]) << 8));
}

struct CentralRecord {
    std::string record;  // the 46 bytes
    std::string name;
    std::string extra;
    std::uint32_t offset() const { return rd32(record, 42); }
};

// The central records of a well-formed archive (empty when the end record is
// not exactly at the end).
inline std::vector<CentralRecord> centralRecords(const std::string& z) {
    std::vector<CentralRecord> out;
    if (z.size() < 22) return out;
    // The comment length tells where the end record must begin.
    for (std::size_t comment = 0; comment <= 0xFFFF && comment + 22 <= z.size(); ++comment) {
        const std::size_t end = z.size() - 22 - comment;
        if (rd32(z, end) != 0x06054B50 || rd16(z, end + 20) != comment) continue;
        std::size_t p = rd32(z, end + 16);
        const std::size_t dirEnd = p + rd32(z, end + 12);
        if (dirEnd != end) return out;
        for (unsigned i = 0; i < rd16(z, end + 10); ++i) {
            if (rd32(z, p) != 0x02014B50) return {};
            CentralRecord r;
            r.record = z.substr(p, 46);
            r.name = z.substr(p + 46, rd16(z, p + 28));
            r.extra = z.substr(p + 46 + r.name.size(), rd16(z, p + 30));
            p += 46 + r.name.size() + r.extra.size() + rd16(z, p + 32);
            out.push_back(r);
        }
        if (p != dirEnd) return {};
        return out;
    }
    return out;
}

inline std::string checkStructure(const std::string& z, bool allowFakes = false) {
    if (z.size() < 22) return "too short";
    std::size_t endPos = std::string::npos;
    for (std::size_t comment = 0; comment <= 0xFFFF && comment + 22 <= z.size(); ++comment) {
        const std::size_t end = z.size() - 22 - comment;
        if (rd32(z, end) == 0x06054B50 && rd16(z, end + 20) == comment) {
            endPos = end;
            break;
        }
    }
    if (endPos == std::string::npos) return "no end record at the end of the file";
    const std::uint32_t dirStart = rd32(z, endPos + 16);
    if (dirStart + rd32(z, endPos + 12) != endPos) return "directory does not end where the end record begins";
    if (rd16(z, endPos + 8) != rd16(z, endPos + 10)) return "entry counts differ";
    const std::vector<CentralRecord> recs = centralRecords(z);
    if (recs.size() != rd16(z, endPos + 10)) return "directory records do not match the count";
    std::map<std::uint32_t, const CentralRecord*> byOffset;
    // Records without flag bit 3 own their members; one with it that points
    // at a member already owned is a fake duplicate.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& r : recs) {
            const bool bit3 = (rd16(r.record, 8) & 8) != 0;
            if (bit3 != (pass == 1)) continue;
            if (byOffset.count(r.offset())) {
                if (!bit3) return "two records share a member: " + r.name;
                if (!allowFakes) return "fake duplicate: " + r.name;
                // Readers know a second name only by flags that are its
                // member's plus bit 3.
                if (rd16(r.record, 8) != (rd16(byOffset[r.offset()]->record, 8) | 8))
                    return "a second name's flags are not its member's plus bit 3: " + r.name;
                continue;
            }
            byOffset[r.offset()] = &r;
        }
    }
    std::size_t expect = 0;
    for (const auto& [offset, r] : byOffset) {
        if (offset != expect) return "member " + r->name + " is not where the previous one ends";
        const std::string lh = z.substr(offset, 30);
        if (rd32(lh, 0) != 0x04034B50) return "no local header for " + r->name;
        const std::string& c = r->record;
        if (rd16(lh, 4) != rd16(c, 6)) return "version needed differs: " + r->name;
        if (rd16(lh, 6) != rd16(c, 8)) return "flags differ: " + r->name;
        for (const auto& [l, cc] : std::vector<std::pair<int, int>>{{8, 10}, {10, 12}, {12, 14}})
            if (rd16(lh, static_cast<std::size_t>(l)) != rd16(c, static_cast<std::size_t>(cc)))
                return "method or date differs: " + r->name;
        for (const auto& [l, cc] : std::vector<std::pair<int, int>>{{14, 16}, {18, 20}, {22, 24}})
            if (rd32(lh, static_cast<std::size_t>(l)) != rd32(c, static_cast<std::size_t>(cc)))
                return "CRC or sizes differ: " + r->name;
        const std::size_t n = rd16(lh, 26), m = rd16(lh, 28);
        if (z.substr(offset + 30, n) != r->name) return "local name differs: " + r->name;
        const std::size_t dataStart = offset + 30 + n + m;
        const std::size_t csize = rd32(c, 20);
        if (dataStart + csize > dirStart) return "member runs into the directory: " + r->name;
        // The data must inflate to the announced size and CRC-32.
        const std::string data = z.substr(dataStart, csize);
        std::string plain;
        if (rd16(c, 10) == 0) {
            plain = data;
        } else if (rd16(c, 10) == 8) {
            z_stream s{};
            inflateInit2(&s, -15);
            plain.resize(rd32(c, 24));
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            s.avail_in = static_cast<uInt>(data.size());
            s.next_out = reinterpret_cast<Bytef*>(plain.data());
            s.avail_out = static_cast<uInt>(plain.size());
            const int rc = inflate(&s, Z_FINISH);
            const bool whole = rc == Z_STREAM_END && s.avail_in == 0 && s.avail_out == 0;
            inflateEnd(&s);
            if (!whole) return "deflate data does not end where the member ends: " + r->name;
        } else {
            return "unknown method: " + r->name;
        }
        if (plain.size() != rd32(c, 24) ||
            static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()))) != rd32(c, 16))
            return "data does not match size or CRC-32: " + r->name;
        expect = dataStart + csize;
    }
    if (expect != dirStart) return "gap before the directory";
    return "";
}

}  // namespace ziptest
