#pragma once
// Opens an arbitrary archive and extracts every entry into a scratch folder,
// as the update window does: one entry after the other, then with the
// extractor that runs members on several threads, whose outcome must be the
// very same. Shared by the fuzz target and the regression test, so every
// input the fuzzer ever crashed on is replayed by the unit tests as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

inline void extractAll(const std::uint8_t* data, std::size_t size) {
    const std::string archivePath = fuzzscratch::pathOf("input.zip");
    const std::string out = fuzzscratch::pathOf("out");
    const std::string onThreads = fuzzscratch::pathOf("threads");
    if (archivePath.empty() || !fuzzscratch::writeFile(archivePath, data, size)) return;
    std::error_code ec;
    std::filesystem::create_directory(out, ec);
    {
        zip::ZipArchive archive;
        if (archive.Open(archivePath, false)) {
            std::uint64_t total = 0;
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i)
                total += static_cast<std::uint32_t>(archive.Entry(i)->Size());
            const bool whole = total <= kMaxExtractedTotal;
            std::vector<Outcome> inOrder;
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
                auto e = archive.Entry(i);
                (void)e->RawPath();
                (void)e->Time();
                (void)e->ExtraField();
                const auto dest = e->MakeDestination(out, false);
                if (!whole && (e->Size() < 0 || e->Size() > kMaxExtractedSize)) continue;
                const bool ok = e->Extract(dest);
                inOrder.push_back({ok, ok ? std::string() : e->ErrorMessage()});
                e->Verify();
            }
            if (whole) {
                std::vector<Outcome> parallel;
                {
                    zip::ArchiveExtractor extractor(archive, onThreads, 4, zip::ArchiveExtractor::AfterFailure::GoOn);
                    for (std::int32_t i = 1; i <= extractor.EntryCount(); ++i) {
                        std::string message;
                        const bool ok = extractor.waitFor(i, message);
                        parallel.push_back({ok, message});
                    }
                }
                // On several threads an archive must give what it gives
                // one entry after the other.
                if (parallel != inOrder) std::abort();
            }
            archive.Close();
        }
    }
    fuzzscratch::emptyFolder(out);
    std::filesystem::create_directory(onThreads, ec);
    fuzzscratch::emptyFolder(onThreads);
}

}  // namespace fuzzzip
