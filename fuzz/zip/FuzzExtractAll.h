#pragma once
// Opens an arbitrary archive and extracts every entry into a scratch folder,
// as the update window does. Shared by the fuzz target and the regression
// test, so every input the fuzzer ever crashed on is replayed by the unit
// tests as well.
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

inline void extractAll(const std::uint8_t* data, std::size_t size) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    const std::string root = tmpl;
    const std::string archivePath = root + "/input.zip";
    const std::string out = root + "/out";
    {
        std::ofstream f(archivePath, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::create_directory(out);
    {
        zip::ZipArchive archive;
        if (archive.Open(archivePath, false)) {
            for (std::int32_t i = 1; i <= archive.EntryCount(); ++i) {
                auto e = archive.Entry(i);
                (void)e->RawPath();
                (void)e->Time();
                (void)e->ExtraField();
                const auto dest = e->MakeDestination(out, false);
                e->Extract(dest);
                e->Verify();
            }
            archive.Close();
        }
    }
    std::error_code ec;
    // Entries may have left folders without rights; remove_all never follows links.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root, ec);
}

}  // namespace fuzzzip
