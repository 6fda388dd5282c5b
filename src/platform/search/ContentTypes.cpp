/*
 * Detects a file's MIME type without a system database and maps MIME types to uniform type
 * identifiers. mimeType tries the magic signatures against the first bytes, then the lowercased
 * name extension, then a NUL-byte test that tells text from binary. utiForMime binary-searches
 * kTable, which a compile-time check holds sorted. basic returns one function-local instance that
 * every caller shares; it holds no mutable state, so concurrent calls to mimeType do not
 * interfere.
 */
#include "platform/search/ContentTypes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform {

namespace {

// One row of the MIME-to-identifier table; several MIME names may share an identifier.
struct MimeUti {
    std::string_view mime;
    std::string_view uti;
};

// Sorted by MIME name for binary search.
constexpr MimeUti kTable[] = {
    {"application/epub+zip", "org.idpf.epub-container"},
    {"application/gzip", "org.gnu.gnu-zip-archive"},
    {"application/javascript", "com.netscape.javascript-source"},
    {"application/json", "public.json"},
    {"application/msword", "com.microsoft.word.doc"},
    {"application/octet-stream", "public.data"},
    {"application/pdf", "com.adobe.pdf"},
    {"application/rtf", "public.rtf"},
    {"application/vnd.apple.pkg", "com.apple.installer-package-archive"},
    {"application/vnd.ms-excel", "com.microsoft.excel.xls"},
    {"application/vnd.ms-powerpoint", "com.microsoft.powerpoint.ppt"},
    {"application/vnd.oasis.opendocument.presentation", "org.oasis-open.opendocument.presentation"},
    {"application/vnd.oasis.opendocument.spreadsheet", "org.oasis-open.opendocument.spreadsheet"},
    {"application/vnd.oasis.opendocument.text", "org.oasis-open.opendocument.text"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     "org.openxmlformats.presentationml.presentation"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "org.openxmlformats.spreadsheetml.sheet"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     "org.openxmlformats.wordprocessingml.document"},
    {"application/x-7z-compressed", "org.7-zip.7-zip-archive"},
    {"application/x-apple-diskimage", "com.apple.disk-image"},
    {"application/x-bzip2", "public.bzip2-archive"},
    {"application/x-executable", "public.unix-executable"},
    {"application/x-iso9660-image", "public.iso-image"},
    {"application/x-pie-executable", "public.unix-executable"},
    {"application/x-shellscript", "public.shell-script"},
    {"application/x-tar", "public.tar-archive"},
    {"application/xml", "public.xml"},
    {"application/zip", "public.zip-archive"},
    {"audio/aac", "public.aac-audio"},
    {"audio/flac", "org.xiph.flac"},
    {"audio/mp4", "public.mpeg-4-audio"},
    {"audio/mpeg", "public.mp3"},
    {"audio/x-aiff", "public.aiff-audio"},
    {"audio/x-wav", "com.microsoft.waveform-audio"},
    {"font/otf", "public.opentype-font"},
    {"font/ttf", "public.truetype-ttf-font"},
    {"image/bmp", "com.microsoft.bmp"},
    {"image/gif", "com.compuserve.gif"},
    {"image/heic", "public.heic"},
    {"image/jpeg", "public.jpeg"},
    {"image/png", "public.png"},
    {"image/svg+xml", "public.svg-image"},
    {"image/tiff", "public.tiff"},
    {"image/webp", "org.webmproject.webp"},
    {"text/css", "public.css"},
    {"text/csv", "public.comma-separated-values-text"},
    {"text/html", "public.html"},
    {"text/markdown", "net.daringfireball.markdown"},
    {"text/plain", "public.plain-text"},
    {"text/rtf", "public.rtf"},
    {"text/x-c++hdr", "public.c-plus-plus-header"},
    {"text/x-c++src", "public.c-plus-plus-source"},
    {"text/x-chdr", "public.c-header"},
    {"text/x-csrc", "public.c-source"},
    {"text/x-java", "com.sun.java-source"},
    {"text/x-perl", "public.perl-script"},
    {"text/x-python", "public.python-script"},
    {"text/x-python3", "public.python-script"},
    {"video/mp4", "public.mpeg-4"},
    {"video/mpeg", "public.mpeg"},
    {"video/quicktime", "com.apple.quicktime-movie"},
    {"video/x-msvideo", "public.avi"},
};

// Checked at compile time because the std::lower_bound in utiForMime needs the rows in ascending
// MIME order; a row added out of order fails the build instead of making lookups miss.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const MimeUti& a, const MimeUti& b) { return a.mime < b.mime; }),
              "the MIME table is searched by halves");

struct Signature {
    std::string_view magic;
    std::string_view mime;
};

// Tried in order, and the first signature that prefixes the head wins. A head shorter than a
// signature cannot match it, because substr then returns fewer bytes than the magic holds.
constexpr Signature kSignatures[] = {
    {"%PDF-", "application/pdf"},
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xff\xd8\xff", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"PK\x03\x04", "application/zip"},
    {"\x1f\x8b", "application/gzip"},
    {"\x7f"
     "ELF",
     "application/x-executable"},
    {"#!/bin/sh", "application/x-shellscript"},
    {"#!/bin/bash", "application/x-shellscript"},
};

struct Extension {
    std::string_view ext;
    std::string_view mime;
};

// Matched exactly against the extension after it is lowercased, so every entry here must be
// lowercase.
constexpr Extension kExtensions[] = {
    {"c", "text/x-csrc"},    {"cpp", "text/x-c++src"},   {"css", "text/css"},
    {"csv", "text/csv"},     {"h", "text/x-chdr"},       {"hpp", "text/x-c++hdr"},
    {"htm", "text/html"},    {"html", "text/html"},      {"json", "application/json"},
    {"md", "text/markdown"}, {"py", "text/x-python"},    {"sh", "application/x-shellscript"},
    {"txt", "text/plain"},   {"xml", "application/xml"},
};

class BasicContentTypes final : public ContentTypes {
public:
    // Content outranks the name: a file called "notes.txt" whose head begins with "%PDF-" is
    // reported as application/pdf.
    std::string mimeType(std::string_view name, std::string_view head) const override {
        for (const auto& s : kSignatures)
            if (head.substr(0, s.magic.size()) == s.magic) return std::string(s.mime);
        // dot > 0 means a name that only starts with a dot, such as ".py", has no extension and
        // falls through to the NUL test.
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0) {
            // A name ending in "." gives an empty extension, which matches no entry.
            std::string ext(name.substr(dot + 1));
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            for (const auto& e : kExtensions)
                if (e.ext == ext) return std::string(e.mime);
        }
        // No NUL byte in the first block: text, as "file" judges it.
        if (head.find('\0') == std::string_view::npos) return "text/plain";
        // Only a head that contains a NUL byte and matched neither a signature nor an extension
        // gets this type; an empty head has no NUL byte and becomes text/plain.
        return "application/octet-stream";
    }
    // Anything under "text/" counts as text, and so do four listed application types; every other
    // type is treated as binary.
    bool isText(std::string_view mime) const override {
        return mime.substr(0, 5) == "text/" || mime == "application/json" || mime == "application/xml" ||
               mime == "application/x-shellscript" || mime == "application/javascript";
    }
};

}  // namespace

// std::lower_bound returns the first row whose MIME name is not less than the one asked for, so
// the equality test below is still needed. For example, "image/jpg" sorts after "image/jpeg",
// lands on "image/png", and fails that test.
std::string ContentTypes::utiForMime(std::string_view mime) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), mime,
                               [](const MimeUti& e, std::string_view m) { return e.mime < m; });
    if (it != std::end(kTable) && it->mime == mime) return std::string(it->uti);
    // An unknown type is returned as its own MIME name, so a query for that name still matches.
    return std::string(mime);
}

const ContentTypes& ContentTypes::basic() {
    // A function-local static is initialized once, even when the first calls come from several
    // threads, as the language guarantees.
    static const BasicContentTypes instance;
    return instance;
}

}  // namespace platform
