/*
 * Assembles and splits unsigned integers one byte at a time, so the result never depends on the
 * host's byte order or on the alignment of the pointer. Every reader goes through detail::at,
 * which widens a byte to 32 bits before it is shifted. Every writer goes through detail::set,
 * which keeps only the low eight bits of what it is given. The string_view and std::string
 * overloads only add the offset to data(). The append forms grow the string first and then write
 * into its new tail.
 */
#pragma once
// Fixed-order integers in byte buffers: little-endian for zip records,
// big-endian for MacBinary headers, AppleDouble files, the preferences file
// and the headers of documents. Readers take a
// pointer to the first byte or a buffer and an offset; the caller has
// checked the bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::bytes {

namespace detail {
// The byte is widened to uint32_t before any shift, so a byte above 0x7F shifted by 24 lands in
// the top bits without passing through a signed int.
inline std::uint32_t at(const void* p, std::size_t i) { return static_cast<const unsigned char*>(p)[i]; }
// The mask drops the higher bits, so writers pass v shifted right and need no mask of their own:
// putLe16 with 0x1234 stores 0x34, then 0x12.
inline void set(void* p, std::size_t i, std::uint32_t v) {
    static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(v & 0xFF);
}
}  // namespace detail

inline std::uint16_t le16(const void* p) {
    return static_cast<std::uint16_t>(detail::at(p, 0) | (detail::at(p, 1) << 8));
}
inline std::uint32_t le32(const void* p) {
    // Bytes 78 56 34 12 give 0x12345678.
    return detail::at(p, 0) | (detail::at(p, 1) << 8) | (detail::at(p, 2) << 16) | (detail::at(p, 3) << 24);
}
inline std::uint16_t be16(const void* p) {
    return static_cast<std::uint16_t>((detail::at(p, 0) << 8) | detail::at(p, 1));
}
inline std::uint32_t be24(const void* p) {
    // Bytes 01 02 03 give 0x010203; the top byte of the result is always zero.
    return (detail::at(p, 0) << 16) | (detail::at(p, 1) << 8) | detail::at(p, 2);
}
inline std::uint32_t be32(const void* p) {
    return (detail::at(p, 0) << 24) | (detail::at(p, 1) << 16) | (detail::at(p, 2) << 8) | detail::at(p, 3);
}
inline std::uint16_t le16(std::string_view s, std::size_t off) { return le16(s.data() + off); }
inline std::uint32_t le32(std::string_view s, std::size_t off) { return le32(s.data() + off); }
inline std::uint16_t be16(std::string_view s, std::size_t off) { return be16(s.data() + off); }
inline std::uint32_t be24(std::string_view s, std::size_t off) { return be24(s.data() + off); }
inline std::uint32_t be32(std::string_view s, std::size_t off) { return be32(s.data() + off); }

inline void putLe16(void* p, std::uint32_t v) {
    detail::set(p, 0, v);
    detail::set(p, 1, v >> 8);
}
inline void putLe32(void* p, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) detail::set(p, i, v >> (8 * i));
}
inline void putBe16(void* p, std::uint32_t v) {
    detail::set(p, 0, v >> 8);
    detail::set(p, 1, v);
}
inline void putBe24(void* p, std::uint32_t v) {
    // The shifts are 16, 8 and 0, so 0x0A0B0C is stored as 0A 0B 0C; anything above 24 bits is
    // dropped.
    for (std::size_t i = 0; i < 3; ++i) detail::set(p, i, v >> (16 - 8 * i));
}
inline void putBe32(void* p, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) detail::set(p, i, v >> (24 - 8 * i));
}
inline void putLe16(std::string& s, std::size_t off, std::uint32_t v) { putLe16(s.data() + off, v); }
inline void putLe32(std::string& s, std::size_t off, std::uint32_t v) { putLe32(s.data() + off, v); }

// Appending forms, for records built field by field.
inline void appendLe16(std::string& s, std::uint32_t v) {
    // resize zero-fills the two new bytes. data() is taken after it, because growing the string
    // may move its buffer.
    s.resize(s.size() + 2);
    putLe16(s.data() + s.size() - 2, v);
}
inline void appendBe16(std::string& s, std::uint32_t v) {
    s.resize(s.size() + 2);
    putBe16(s.data() + s.size() - 2, v);
}
inline void appendBe24(std::string& s, std::uint32_t v) {
    s.resize(s.size() + 3);
    putBe24(s.data() + s.size() - 3, v);
}
inline void appendBe32(std::string& s, std::uint32_t v) {
    s.resize(s.size() + 4);
    putBe32(s.data() + s.size() - 4, v);
}

}  // namespace platform::bytes
