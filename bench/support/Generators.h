#pragma once
// The data the benchmarks generate: file contents of the kinds a user's
// folders mix, a big flat folder and a tree of mixed files. The same on
// every run.
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace benchsupport {

// The generators' one source of numbers: fast, and the same on every run.
struct Xorshift {
    explicit Xorshift(std::uint32_t seed) : x(seed) {}
    std::uint32_t operator()() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    std::uint32_t x;
};

enum class Content { TextLike = 0, Incompressible = 1, Repetitive = 2 };

inline std::string makeContent(std::size_t size, Content kind, std::uint32_t seed) {
    std::string s(size, '\0');
    Xorshift next(seed | 1);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t x = next();
        if (kind == Content::TextLike) s[i] = "etaoin shrdlu\n0123456789,.;"[x % 27];
        else if (kind == Content::Incompressible)
            s[i] = static_cast<char>(x & 0xFF);
        else
            s[i] = static_cast<char>('A' + (i / 4096) % 26);
    }
    return s;
}

// The n-th of the three kinds in turn.
inline Content contentKind(std::uint32_t n) { return static_cast<Content>(n % 3); }

// The big flat folder the browser benchmarks expand: names in no order, one
// folder in fifty, one executable in ten, as a downloads or build folder has.
inline void makeFlatFolder(const std::filesystem::path& dir, std::size_t entries) {
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = (dir / ("Entry " + std::to_string(i * 7919 % entries))).string();
        if (i % 50 == 0) {
            ::mkdir(name.c_str(), 0755);
        } else {
            const platform::UniqueFd fd(
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, i % 10 == 0 ? 0755 : 0644));
        }
    }
}

// Files of 4 KiB to 4 MiB of the three kinds in turn, fifty a folder (each
// split in three when `split`), until `totalBytes` are written.
inline void makeMixedTree(const std::filesystem::path& root, std::uint64_t totalBytes, bool split) {
    const std::size_t sizes[] = {4096, 20000, 65536, 300000, 1 << 20, 4 << 20, 9000};
    std::uint64_t made = 0;
    for (std::uint32_t n = 0; made < totalBytes; ++n) {
        const std::size_t size = sizes[n % 7];
        std::filesystem::path folder = root / ("d" + std::to_string(n / 50));
        if (split) folder /= "e" + std::to_string(n % 3);
        std::filesystem::create_directories(folder);
        std::ofstream f(folder / ("f" + std::to_string(n) + ".bin"), std::ios::binary);
        const std::string data = makeContent(size, contentKind(n), 7919u * (n + 1));
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
        made += size;
    }
}

}  // namespace benchsupport
