#pragma once
// Any bytes as a preferences file, read the way the program starts: an old
// layout is patched first, then the fields are decoded. Whatever was read
// must be written back and read again as the same settings. Shared by the
// fuzz target and the replay test.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "app/PrefsCodec.h"

namespace fuzzprefs {

using app::AppSettings;
using app::PrefsCodec;

// The stamp a build of version "v1.3.5" writes.
constexpr std::string_view kStamp = "135";

inline void decodeAndEncode(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string file(bytes);
    if (auto patched = PrefsCodec::migrate(bytes, kStamp)) {
        fuzzcheck::expect(patched->size() == bytes.size() + 2, "a patch puts six bytes in place of the last four");
        fuzzcheck::expect(PrefsCodec::stampNumber(*patched) == PrefsCodec::kFirstCurrentStamp,
                          "a patched file carries the current stamp");
        fuzzcheck::expect(!PrefsCodec::migrate(*patched, kStamp), "a patched file is never patched again");
        file = std::move(*patched);
    }
    const AppSettings read = PrefsCodec::decode(file);
    const std::optional<std::string> written = PrefsCodec::encode(read, kStamp);
    fuzzcheck::expect(written.has_value(), "whatever was read can be written");
    fuzzcheck::expect(PrefsCodec::decode(*written) == read, "what is written reads back as the same settings");
    fuzzcheck::expect(!PrefsCodec::migrate(*written, kStamp), "a file just written is never patched");
}

}  // namespace fuzzprefs
