/*
 * Member describes one entry, including optional overrides of what its records claim.
 * Archive::build writes the local headers with their data, then the central directory, then the
 * end record, all as little-endian fields written by the put helpers. The overrides let a record
 * disagree about CRC, sizes, flags, method or count. The file helpers write, read and stat paths
 * in a scratch folder and lay out a sample tree for tests that run other tools.
 */
#pragma once
// Test-side helpers: a small zip writer that can also write the damaged and
// unusual archives the reader must refuse, and a scratch folder.
#include "support/ScrambledBytes.h"
#include "support/ScratchFolder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

// put16 and put32 append little-endian fields, keeping only the low 16 or 32 bits. set16 and set32
// overwrite bytes already present at `off`, which must lie inside the string, so a built archive
// can be patched.
inline void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void set32(std::string& s, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[off + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void set16(std::string& s, std::size_t off, std::uint32_t v) {
    s[off] = static_cast<char>(v & 0xFF);
    s[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline std::uint32_t crc32Of(const std::string& data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Raw deflate data (no header or trailer), as zip members hold it.
inline std::string rawDeflate(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    z_stream z{};
    // Window bits of -15 give raw deflate with a 32 KiB window and no zlib header or Adler-32
    // trailer.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the most that one Z_FINISH call can produce, plus 16 spare bytes, so a
    // single deflate call finishes the stream. The string is then trimmed to total_out.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Member {
    std::string name;
    std::string data;          // uncompressed
    std::uint16_t method = 0;  // 0 stored, 8 deflated, anything else as given
    std::uint16_t flags = 0;
    std::uint16_t versionNeeded = 20;
    // Written as the upper byte of the central record's version-made-by.
    std::uint8_t host = 3;
    std::uint32_t external = 0;
    std::uint16_t internal = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::string centralExtra;
    std::string localExtra;
    std::string comment;
    // Overrides of what the records claim.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> size;   // uncompressed size in both records
    std::optional<std::string> payload;  // the member's stored bytes
    // These change only the local header, leaving it at odds with the central record.
    std::optional<std::uint16_t> localFlags;
    std::optional<std::uint16_t> localMethod;
    bool zeroLocalSizes = false;  // as written with a data descriptor
};

// Every other field keeps its default: version 20, host 3, no extras or comment, no overrides.
inline Member mem(std::string name, std::string data, std::uint16_t method = 0) {
    Member m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.method = method;
    return m;
}

struct Archive {
    std::vector<Member> members;
    std::string comment;
    std::optional<std::uint16_t> announcedCount;  // records in the end record
    std::string prefix;                           // bytes before the first member

    // Offsets come from the output length so far, so `prefix` shifts every member offset and the
    // directory offset. Each central record is collected while its member is written and appended
    // after the last member.
    std::string build() const {
        std::string out = prefix;
        std::string dir;
        for (const Member& m : members) {
            // An explicit payload is written as given, even for method 8. Without one, method 8 is
            // deflated and every other method stores the data unchanged.
            const std::string payload = m.payload ? *m.payload : (m.method == 8 ? rawDeflate(m.data) : m.data);
            // CRC and uncompressed size default to what `data` really is, while the compressed
            // size is always the payload's length.
            const std::uint32_t crc = m.crc ? *m.crc : crc32Of(m.data);
            const std::uint32_t usize = m.size ? *m.size : static_cast<std::uint32_t>(m.data.size());
            const auto offset = static_cast<std::uint32_t>(out.size());
            std::string lh;
            put32(lh, 0x04034B50);
            put16(lh, m.versionNeeded);
            put16(lh, m.localFlags ? *m.localFlags : m.flags);
            put16(lh, m.localMethod ? *m.localMethod : m.method);
            put16(lh, m.time);
            put16(lh, m.date);
            // With zeroLocalSizes the local CRC and both sizes are zero, while the central record
            // keeps the true values. No data descriptor follows the payload.
            put32(lh, m.zeroLocalSizes ? 0 : crc);
            put32(lh, m.zeroLocalSizes ? 0 : static_cast<std::uint32_t>(payload.size()));
            put32(lh, m.zeroLocalSizes ? 0 : usize);
            put16(lh, static_cast<std::uint32_t>(m.name.size()));
            put16(lh, static_cast<std::uint32_t>(m.localExtra.size()));
            out += lh + m.name + m.localExtra + payload;
            std::string cr;
            put32(cr, 0x02014B50);
            // Version made by: 20 in the low byte, the host in the high byte.
            cr.push_back(20);
            cr.push_back(static_cast<char>(m.host));
            put16(cr, m.versionNeeded);
            put16(cr, m.flags);
            put16(cr, m.method);
            put16(cr, m.time);
            put16(cr, m.date);
            put32(cr, crc);
            put32(cr, static_cast<std::uint32_t>(payload.size()));
            put32(cr, usize);
            put16(cr, static_cast<std::uint32_t>(m.name.size()));
            put16(cr, static_cast<std::uint32_t>(m.centralExtra.size()));
            put16(cr, static_cast<std::uint32_t>(m.comment.size()));
            // Disk number start is 0.
            put16(cr, 0);
            put16(cr, m.internal);
            put32(cr, m.external);
            put32(cr, offset);
            dir += cr + m.name + m.centralExtra + m.comment;
        }
        const auto dirOffset = static_cast<std::uint32_t>(out.size());
        out += dir;
        // Both record counts in the end record carry announcedCount when it is set. The real count
        // is cast to 16 bits, so more than 65,535 members wraps.
        const std::uint16_t count = announcedCount ? *announcedCount : static_cast<std::uint16_t>(members.size());
        std::string end;
        put32(end, 0x06054B50);
        // This disk and the directory's disk are both 0.
        put16(end, 0);
        put16(end, 0);
        put16(end, count);
        put16(end, count);
        put32(end, static_cast<std::uint32_t>(dir.size()));
        put32(end, dirOffset);
        put16(end, static_cast<std::uint32_t>(comment.size()));
        return out + end + comment;
    }
};

// A lone Unix extra field (access and modification times).
inline std::string unixExtra(std::uint32_t atime, std::uint32_t mtime) {
    std::string s;
    // Tag 0x5855 with an 8-byte body, then the two times as little-endian 32-bit words.
    put16(s, 0x5855);
    put16(s, 8);
    put32(s, atime);
    put32(s, mtime);
    return s;
}

// An AppleDouble companion holding a Finder information entry (type TEXT,
// creator ttxt) and the resource fork `rsrc`; `entries` is the count its
// header announces.
inline std::string appleDouble(const std::string& rsrc, std::uint16_t entries = 2) {
    // Unlike zip fields, these are big-endian. Two fixed header words, 16 filler bytes and the
    // entry count take 26 bytes, and two 12-byte descriptors follow. So the 32-byte entry 9 starts
    // at 50 and entry 2, the fork, starts at 82.
    std::string s;
    const auto be32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (24 - 8 * i)) & 0xFF));
    };
    be32(0x00051607);
    be32(0x00020000);
    s += std::string(16, '\0');
    s.push_back(static_cast<char>(entries >> 8));
    s.push_back(static_cast<char>(entries & 0xFF));
    be32(9);
    be32(50);
    be32(32);
    be32(2);
    be32(82);
    be32(static_cast<std::uint32_t>(rsrc.size()));
    s += "TEXTttxt" + std::string(24, '\0');
    return s + rsrc;
}

using testsupport::ScratchFolder;

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The tree the real tools are given to archive: numbered text lines,
// incompressible bytes, an empty file and a nested folder with a space in a
// name, plus `extra` files; all written under `root`. Returns name -> bytes.
inline std::map<std::string, std::string> writeSampleTree(const std::string& root, int textLines,
                                                          std::size_t noiseBytes,
                                                          std::map<std::string, std::string> extra = {}) {
    // Extra files go in first, so a fixed name overwrites an extra of the same name.
    std::map<std::string, std::string> files = std::move(extra);
    std::string text;
    for (int i = 0; i < textLines; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string noise = testsupport::scrambledBytes(noiseBytes, 2463534242u);
    files["text.txt"] = text;
    files["noise.bin"] = noise;
    files["empty"] = "";
    files["sub/deeper/read me.txt"] = "nested\n";
    // This makes root as well as sub/deeper, so every fixed name can be written. An extra name in
    // any other folder needs that folder to exist already.
    std::filesystem::create_directories(root + "/sub/deeper");
    for (const auto& [name, data] : files) writeFile(root + "/" + name, data);
    return files;
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat st {};
    // lstat, so a symlink counts as existing whether or not its target does.
    return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // When lstat fails, st stays zeroed, so a missing path gives mode 0.
    return st.st_mode;
}

}  // namespace ziptest
