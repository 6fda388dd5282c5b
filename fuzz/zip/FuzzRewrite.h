#pragma once
// Opens an arbitrary archive for writing, adds a member and a fake duplicate,
// removes the first entry, compacts and closes, then reads the result back:
// the writing side must neither crash nor run wild on damaged directories.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"

namespace fuzzzip {

inline void rewriteAll(const std::uint8_t* data, std::size_t size) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantorel-fuzzw-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    const std::string root = tmpl;
    const std::string archivePath = root + "/input.zip";
    {
        std::ofstream f(archivePath, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) archive.Entry(i)->Verify();
            archive.Close();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace fuzzzip
