#pragma once
// Opens an arbitrary archive for writing, adds a member and a fake duplicate,
// removes the first entry, compacts and closes, then reads the result back:
// the writing side must neither crash nor run wild on damaged directories.
// The archive sits alone in a folder of its own, as a user's archive does:
// a change may write a temporary beside it and rename it over the archive.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzExtractAll.h"
#include "FuzzScratch.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

namespace fuzzzip {

inline void rewriteAll(const std::uint8_t* data, std::size_t size) {
    const std::string folder = fuzzscratch::pathOf("rewrite");
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    const std::string archivePath = folder + "/input.zip";
    if (!fuzzscratch::writeFile(archivePath, data, size)) return;
    {
        zip::ZipArchive archive;
        if (archive.Open(archivePath, true)) {
            archive.AddItemByStreams(nullptr, 0, nullptr, 0, std::nullopt, "added", nullptr, std::nullopt);
            if (archive.EntryCount() >= 2) {
                archive.AddFakeDuplicate(archive.Entry(2), "dup", std::nullopt, nullptr);
                archive.RemoveEntry(1);
            }
            archive.Compact();
            archive.Close();
        }
    }
    {
        zip::ZipArchive archive;
        if (archive.Open(archivePath, false)) {
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
                auto e = archive.Entry(i);
                if (e->Size() >= 0 && e->Size() <= kMaxExtractedSize) e->Verify();
            }
            archive.Close();
        }
    }
    fuzzscratch::emptyFolder(folder);
}

}  // namespace fuzzzip
