#pragma once
// Opens an arbitrary archive and extracts every entry into a scratch folder,
// as the update window does. Shared by the fuzz target and the regression
// test, so every input the fuzzer ever crashed on is replayed by the unit
// tests as well.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

namespace fuzzzip {

// An entry says how many bytes it expands to, and extraction never writes
// more. Above this a few kilobytes of deflate would have every input write
// megabytes, which is the same code at a thousandth of the rate.
constexpr std::int32_t kMaxExtractedSize = 1 << 20;

inline void extractAll(const std::uint8_t* data, std::size_t size) {
    const std::string archivePath = fuzzscratch::pathOf("input.zip");
    const std::string out = fuzzscratch::pathOf("out");
    if (archivePath.empty() || !fuzzscratch::writeFile(archivePath, data, size)) return;
    std::error_code ec;
    std::filesystem::create_directory(out, ec);
    {
        zip::ZipArchive archive;
        if (archive.Open(archivePath, false)) {
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
                auto e = archive.Entry(i);
                (void)e->RawPath();
                (void)e->Time();
                (void)e->ExtraField();
                const auto dest = e->MakeDestination(out, false);
                if (e->Size() < 0 || e->Size() > kMaxExtractedSize) continue;
                e->Extract(dest);
                e->Verify();
            }
            archive.Close();
        }
    }
    fuzzscratch::emptyFolder(out);
}

}  // namespace fuzzzip
