#pragma once
// Macintosh information of an extracted item: its resource fork offset and
// header from a MacBinary member or an AppleDouble companion, and applying a
// header (dates, Macintosh name, type, creator, Finder flags, lock) to the
// item on disk. A MacBinary header is the one form in which this information
// travels from decoding to the extracted item.
#include "zip/MacBinaryHeader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zip {

class ZipExtraField;

class MacFileInformation {
public:
    // Bytes the decoding hands over: the first 128 of a MacBinary candidate,
    // the first 82 of an AppleDouble companion.
    static constexpr std::size_t kMacBinaryProbeLength = 128;
    static constexpr std::size_t kAppleDoubleProbeLength = 82;

    // The header routine of the decoding.
    //  - MacBinary candidate (isAppleDouble false): when the 128 bytes are a
    //    header (any level above 0), `header` receives it and `rsrcOffset` the
    //    start of the resource fork within the member; otherwise both are left
    //    alone. Always true.
    //  - AppleDouble companion (isAppleDouble true): `header` at once receives
    //    a zeroed block; a header that is not the accepted two-entry layout
    //    sets `errmsg` to "Invalid or unsupported AppleDouble header" and
    //    returns false. Otherwise the header is filled from the Finder
    //    information, both dates from the companion's Unix times (when its
    //    `companionExtra` gives them), `rsrcOffset` is the resource fork's
    //    offset and the header's resource length its length.
    static bool unzipMbHdr(bool isAppleDouble, std::string_view data, std::optional<MacBinaryBlock>& header,
                           std::int64_t& rsrcOffset, bool supportMB1, const ZipExtraField* companionExtra,
                           std::string& errmsg);

    // Minutes east of UTC now (tm_gmtoff of localtime_r, truncated toward 0).
    static std::int32_t UTCOffsetInMinutes();

    // Applies a header to the extracted item at itemPath: dates, the Macintosh
    // name (see adjustMacFilename), type and creator (files only), Finder
    // flags (high byte AND 0xEE), script code and extended flags, and the lock
    // when lockFiles is set and the header says protected (files only).
    // Nothing happens for a missing item or header. Returns the item's path
    // afterwards (it changes when the item took its Macintosh name).
    static std::string ApplyMacBinaryInformation(const std::string& itemPath, const MacBinaryBlock* header,
                                                 const std::string& extractedName, bool lockFiles);

    // Renames the item to its Macintosh name (bytes in the script's encoding)
    // only when that name differs from the extracted one solely in the
    // characters the extraction had to write as "-" ("/" and "\"), and only
    // when the result is a valid name that is not taken. Returns the item's
    // path afterwards.
    static std::string adjustMacFilename(const std::string& macName, std::int32_t scriptCode,
                                         const std::string& itemPath, const std::string& extractedName);

    // Type and creator for a file name (the stand-in for Internet Config's map).
    static bool icMapFilename(const std::string& name, std::string& type, std::string& creator);

    // Stores type and creator in the item's Finder information.
    static bool setTypeCreator(const std::string& itemPath, const std::string& type, const std::string& creator);

    // The chain extraction runs when decoding produced no header: the
    // Macintosh record of the entry's extra field (type, creator and name),
    // else the mapping of the item's current name. Returns the item's path
    // afterwards. `extra` may be null.
    static std::string applyWithoutHeader(const std::string& itemPath, const ZipExtraField* extra,
                                          const std::string& extractedName);

    // applyWithoutHeader for a new file still open as `fd` under a
    // temporary name, before it takes `itemPath` (a fresh file has no Finder
    // information of its own; the companion at `itemPath` may hold some):
    // the type and creator its name maps to go in through the descriptor.
    // False when the caller must run applyWithoutHeader once the file is in
    // place: the extra field names a Macintosh record, or the extended
    // attribute was refused.
    static bool applyNameTypeToNewFile(int fd, const std::string& itemPath, const ZipExtraField* extra);

    // Header date field (seconds since 1904-01-01 local time) to Unix time.
    // std::nullopt for a field of 0: the header does not know the date.
    static std::optional<std::int64_t> headerDateToUnix(std::uint32_t field);
};

}  // namespace zip
