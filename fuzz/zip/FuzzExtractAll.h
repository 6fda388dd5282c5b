#pragma once
// Opens an arbitrary archive and extracts every entry into a scratch folder,
// as the update window does: one entry after the other, then with the
// extractor that runs members on several threads, whose outcome must be the
// very same, entry by entry and in the tree it leaves. Both ways of meeting
// a failure are taken: going on with the next entry, and stopping at the
// first failure as the update does. Shared by the fuzz target and the
// regression test, so every input the fuzzer ever crashed on is replayed by
// the unit tests as well.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "zip/ArchiveExtractor.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

namespace fuzzzip {

// An entry says how many bytes it expands to, and extraction never writes
// more. The scratch folder is memory-backed, so members of several
// megabytes are taken (the inflater's long paths run only there), up to
// this much for the whole archive; past it a few kilobytes of deflate would
// have every input write a great deal, which is the same code at a fraction
// of the rate, and only members up to kMaxExtractedSize are taken.
constexpr std::uint64_t kMaxExtractedTotal = 16u << 20;
constexpr std::int32_t kMaxExtractedSize = 1 << 20;

struct Outcome {
    bool ok;
    std::string message;
    bool operator==(const Outcome& o) const { return ok == o.ok && message == o.message; }
};

// What a user could tell apart below `root`: each item's name, kind, mode
// and, for a file, its bytes. Times are left out: an undated member's file
// bears the moment it was written.
inline std::map<std::string, std::string> treeOf(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> items;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            items[path.substr(root.size())] = "gone";
            continue;
        }
        std::string what = S_ISDIR(st.st_mode) ? "folder " : S_ISREG(st.st_mode) ? "file " : "other ";
        what += std::to_string(st.st_mode & 07777);
        if (S_ISREG(st.st_mode)) {
            std::ifstream f(path, std::ios::binary);
            what += f ? " " + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())
                      : std::string(" unreadable");
        }
        items[path.substr(root.size())] = std::move(what);
    }
    return items;
}

// Says what differs between the trees, for whoever reads the crash.
inline bool sameTree(const std::map<std::string, std::string>& inOrder,
                     const std::map<std::string, std::string>& parallel) {
    if (inOrder == parallel) return true;
    for (const auto& [path, what] : inOrder) {
        const auto it = parallel.find(path);
        if (it == parallel.end()) std::fprintf(stderr, "on threads %s is missing\n", path.c_str());
        else if (it->second != what)
            std::fprintf(stderr, "on threads %s differs (%zu against %zu bytes of description)\n", path.c_str(),
                         it->second.size(), what.size());
    }
    for (const auto& [path, what] : parallel)
        if (!inOrder.count(path)) std::fprintf(stderr, "on threads %s should not be there\n", path.c_str());
    return false;
}

// One entry after the other into `root`, as far as `afterFailure` goes;
// entries too large are skipped when `whole` is false.
inline std::vector<Outcome> extractInOrder(zip::ZipArchive& archive, const std::string& root, bool whole,
                                           zip::ArchiveExtractor::AfterFailure afterFailure) {
    std::vector<Outcome> outcomes;
    for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
        auto e = archive.Entry(i);
        (void)e->RawPath();
        (void)e->Time();
        (void)e->ExtraField();
        const auto dest = e->MakeDestination(root, false);
        if (!whole && (e->Size() < 0 || e->Size() > kMaxExtractedSize)) continue;
        const bool ok = e->Extract(dest);
        outcomes.push_back({ok, ok ? std::string() : e->ErrorMessage()});
        e->Verify();
        if (!ok && afterFailure == zip::ArchiveExtractor::AfterFailure::Stop) break;
    }
    return outcomes;
}

inline std::vector<Outcome> extractOnThreads(zip::ZipArchive& archive, const std::string& root,
                                             zip::ArchiveExtractor::AfterFailure afterFailure) {
    std::vector<Outcome> outcomes;
    zip::ArchiveExtractor extractor(archive, root, 4, afterFailure);
    for (std::int32_t i = 1; i <= extractor.EntryCount(); ++i) {
        std::string message;
        const bool ok = extractor.waitFor(i, message);
        outcomes.push_back({ok, message});
        if (!ok && afterFailure == zip::ArchiveExtractor::AfterFailure::Stop) break;
    }
    return outcomes;
}

inline void extractAll(const std::uint8_t* data, std::size_t size) {
    using AfterFailure = zip::ArchiveExtractor::AfterFailure;
    const std::string archivePath = fuzzscratch::pathOf("input.zip");
    if (archivePath.empty() || !fuzzscratch::writeFile(archivePath, data, size)) return;
    struct Mode {
        AfterFailure afterFailure;
        std::string inOrder, onThreads;
    };
    const Mode modes[] = {{AfterFailure::GoOn, fuzzscratch::pathOf("out"), fuzzscratch::pathOf("threads")},
                          {AfterFailure::Stop, fuzzscratch::pathOf("out-stop"), fuzzscratch::pathOf("threads-stop")}};
    std::error_code ec;
    for (const Mode& mode : modes) {
        std::filesystem::create_directory(mode.inOrder, ec);
        std::filesystem::create_directory(mode.onThreads, ec);
    }
    {
        zip::ZipArchive archive;
        if (archive.Open(archivePath, false)) {
            std::uint64_t total = 0;
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i)
                total += static_cast<std::uint32_t>(archive.Entry(i)->Size());
            const bool whole = total <= kMaxExtractedTotal;
            for (const Mode& mode : modes) {
                const std::vector<Outcome> inOrder = extractInOrder(archive, mode.inOrder, whole, mode.afterFailure);
                // On several threads an archive must give what it gives one
                // entry after the other, and leave the same tree.
                if (!whole) break;
                const std::vector<Outcome> parallel = extractOnThreads(archive, mode.onThreads, mode.afterFailure);
                fuzzcheck::expect(parallel == inOrder, "each entry's outcome on threads is the one in order");
                fuzzcheck::expect(sameTree(treeOf(mode.inOrder), treeOf(mode.onThreads)),
                                  "the tree left on threads is the one left in order");
            }
            archive.Close();
        }
    }
    for (const Mode& mode : modes) {
        fuzzscratch::emptyFolder(mode.inOrder);
        fuzzscratch::emptyFolder(mode.onThreads);
    }
}

}  // namespace fuzzzip
