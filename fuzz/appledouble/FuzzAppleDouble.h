#pragma once
// Any bytes as an AppleDouble companion: the table is read from memory and
// from a file, every entry it lists is read back whole, and the companion is
// rewritten with new Finder information and without its resource fork. What
// the rewrite keeps must come through byte for byte; a file that is no
// companion must be refused and left as it was. The companion and its owner
// live in the process's scratch folder, the same two names for every input.
// Shared by the fuzz target and the replay test.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "platform/macfiles/AppleDouble.h"
#include "platform/system/UniqueFd.h"

namespace fuzzappledouble {

using platform::AppleDouble;
using platform::AppleDoubleEntry;

inline std::optional<std::string> entryBytes(const AppleDouble& file, const AppleDoubleEntry& e) {
    std::string bytes(static_cast<std::size_t>(e.length), '\0');
    if (file.readAt(e.offset, bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    return bytes;
}

inline std::string fileBytes(const std::string& path) {
    // A descriptor of our own: the companion may not parse.
    std::string out;
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

inline void readAndRewrite(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto table = AppleDouble::parse(input, size);
    if (table) {
        for (const auto& e : *table)
            fuzzcheck::expect(e.offset <= size && e.length <= size - e.offset, "every entry lies inside the file");
    }

    const std::string owner = fuzzscratch::pathOf("item");
    const std::string companion = AppleDouble::companionPath(owner);
    if (owner.empty() || !fuzzscratch::writeFile(owner, "data", 4) || !fuzzscratch::writeFile(companion, data, size))
        return;

    // The old entries' bytes, first of each id (the one find() answers).
    std::vector<std::pair<std::uint32_t, std::string>> kept;
    {
        AppleDouble file;
        const int err = file.open(companion);
        fuzzcheck::expect((err == 0) == table.has_value(), "the file opens exactly when its table parses");
        if (err == 0) {
            fuzzcheck::expect(file.entries().size() == table->size(), "the file lists the entries the bytes do");
            for (const auto& e : file.entries()) {
                const auto bytes = entryBytes(file, e);
                fuzzcheck::expect(bytes.has_value(), "every listed entry reads back whole");
                if (file.find(e.id) == &e && e.id != AppleDouble::kFinderInfo && e.id != AppleDouble::kResourceFork)
                    kept.emplace_back(e.id, *bytes);
            }
        }
    }

    const std::string finderInfo(
        "TEXTttxt\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
        32);
    platform::AppleDoubleSource source;
    source.id = AppleDouble::kFinderInfo;
    source.bytes = finderInfo;
    const platform::SystemError err = AppleDouble::rewriteCompanion(owner, {source}, {AppleDouble::kResourceFork});
    if (!table) {
        fuzzcheck::expect(err == platform::SystemError(EEXIST), "a file that is no companion is never replaced");
        fuzzcheck::expect(fileBytes(companion) == input, "a file that is no companion is left as it was");
        return;
    }
    fuzzcheck::expect(!err, "a readable companion is rewritten");
    AppleDouble after;
    fuzzcheck::expect(after.open(companion) == 0, "the rewritten companion reads");
    fuzzcheck::expect(after.find(AppleDouble::kResourceFork) == nullptr, "the removed fork is gone");
    const AppleDoubleEntry* info = after.find(AppleDouble::kFinderInfo);
    fuzzcheck::expect(info && entryBytes(after, *info) == finderInfo, "the new Finder information is there");
    fuzzcheck::expect(after.entries().size() == kept.size() + 1, "one entry per kept id, plus the new one");
    for (const auto& [id, bytes] : kept) {
        const AppleDoubleEntry* e = after.find(id);
        fuzzcheck::expect(e && entryBytes(after, *e) == bytes, "a kept entry comes through byte for byte");
    }
}

}  // namespace fuzzappledouble
