#pragma once
// Any bytes as the maker's versions file, as the version check meets it: the
// body is kept in the cache file, then the offer for this program is read
// from the cache. The offer must be the one the lines hold, and the lines
// must be the text cut at its line ends. The cache folder is the process's
// scratch folder, the same file for every input. Shared by the fuzz target
// and the replay test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "update/VersionCheck.h"
#include "update/VersionsFile.h"

namespace fuzzversions {

constexpr std::string_view kName = "Vantorel";
constexpr std::string_view kRunning = "v1.3.5";

// The offer the lines make, worked out from the lines alone.
inline std::string offerIn(const update::VersionsFile& file) {
    const auto line = file.lineFor(kName);
    if (!line) return {};
    const std::string version = update::VersionsFile::field(*line, 2);
    if (version == kRunning) return {};
    return version + ";" + update::VersionsFile::field(*line, 3);
}

inline void checkLines(std::string_view text, const update::VersionsFile& file) {
    // Cut again by hand: each line, then its end (CRLF, CR or LF).
    std::size_t at = 0;
    for (std::string_view line : file.lines()) {
        fuzzcheck::expect(text.substr(at, line.size()) == line, "the lines follow one another in the text");
        fuzzcheck::expect(line.find_first_of("\r\n") == std::string_view::npos, "a line holds no line end");
        at += line.size();
        if (at < text.size()) at += text.substr(at, 2) == "\r\n" ? 2 : 1;
    }
    fuzzcheck::expect(at == text.size(), "the lines cover the whole text");
    // A few lines are enough: each lookup walks the lines from the top.
    const auto lines = file.lines();
    for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
        const std::string_view line = lines[i];
        const std::string name = update::VersionsFile::field(line, 1);
        const auto found = file.lineFor(name);
        fuzzcheck::expect(found && update::VersionsFile::field(*found, 1) == name, "a line is found by its own name");
    }
}

inline void readThroughCache(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const update::VersionsFile file(body);
    checkLines(body, file);
    const std::string expected = offerIn(file);

    const std::string& folder = fuzzscratch::Folder::path();
    if (folder.empty()) return;
    const update::VersionCheck check(folder);
    check.deleteCache();
    const bool available = check.ConnectionAvailable([&] { return body; });
    fuzzcheck::expect(available == !body.empty(), "a body is at hand exactly when the fetch brought one");
    const std::string offer = check.CheckUpdate(kName, kRunning);
    fuzzcheck::expect(offer == expected, "the cache offers what the lines hold");
    if (!offer.empty()) {
        const auto parsed = update::VersionCheck::parseOffer(offer);
        fuzzcheck::expect(parsed.version + ";" + parsed.date == offer, "an offer splits into its version and date");
    }
    check.deleteCache();
}

}  // namespace fuzzversions
