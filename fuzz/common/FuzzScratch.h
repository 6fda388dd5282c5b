#pragma once
// One scratch folder a process, on tmpfs when the machine has one: a fuzz
// target runs thousands of inputs a second only when no input makes a folder
// of its own or waits for a disk. The folder is made at the first use and
// removed when the process ends; callers empty what they put in it after
// each input.
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzscratch {

// Makes every folder under `root` writable and searchable again (an input
// may have left one without rights), then removes what `root` holds.
// remove_all never follows links.
inline void emptyFolder(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    for (const auto& item : fs::directory_iterator(root, ec)) fs::remove_all(item.path(), ec);
}

class Folder {
public:
    static const std::string& path() {
        static Folder folder;
        return folder.path_;
    }

    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    Folder() {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (::access(base.c_str(), W_OK | X_OK) != 0) base = std::filesystem::temp_directory_path(ec);
        std::string tmpl = (base / "vantorel-fuzz-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~Folder() {
        if (path_.empty()) return;
        emptyFolder(path_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::string path_;
};

// A fixed path inside the process's folder: the same name for every input,
// so the file system reuses what the last input left instead of growing.
inline std::string pathOf(const std::string& name) {
    const std::string& root = Folder::path();
    return root.empty() ? std::string() : root + "/" + name;
}

// Writes `bytes` as the whole content of `path`, replacing what it held.
inline bool writeFile(const std::string& path, const void* bytes, std::size_t size) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return false;
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t w = ::write(fd.get(), p, size);
        if (w <= 0) return false;
        p += w;
        size -= static_cast<std::size_t>(w);
    }
    return fd.close() == 0;
}

}  // namespace fuzzscratch
