#pragma once
// The tests' and benchmarks' one scratch folder: made fresh, with a name no
// one could foresee, in the temporary folder (TMPDIR when it is set) or in a
// folder given, and removed with everything in it when it goes, however deep
// the tree and whatever rights a test took away inside it.
#include "support/DeepTree.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix = "vantorel", std::filesystem::path base = {}) {
        std::error_code ec;
        if (base.empty()) base = std::filesystem::temp_directory_path(ec);
        std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
        // A folder that could not be made is an error, never an empty path:
        // a test would then write its files at the root of the file system.
        if (!::mkdtemp(tmpl.data()))
            throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder in " + base.string());
        path_ = tmpl;
    }
    ~ScratchFolder() {
        if (!path_.empty()) coretest::removeTree(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

}  // namespace testsupport
