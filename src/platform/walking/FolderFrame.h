#pragma once
// One folder of a walk that keeps its folders in frames rather than on the
// call stack: the names read in it, how far the walk got through them, and
// where the folder's own path ends in the one path the walk builds, so that
// each child's path is made by cutting back to it and adding the child's name.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class FolderFrame {
public:
    // `path` is the folder's own path, as the walk has it when it goes in.
    explicit FolderFrame(const std::string& path) : pathLength_(path.size()) {}

    // The names read in the folder, to be taken in order.
    std::vector<std::string>& names() { return names_; }
    bool more() const { return next_ < names_.size(); }
    // Leaves the names not taken yet: a stop, or the folder lost meanwhile.
    void skipRest() { next_ = names_.size(); }
    // Cuts `path` back to the folder's own.
    void backTo(std::string& path) const { path.resize(pathLength_); }
    // The next name, taken out of the frame; `path` becomes its path.
    std::string takeNext(std::string& path) {
        std::string child = std::move(names_[next_++]);
        backTo(path);
        path += '/';
        path += child;
        return child;
    }

private:
    std::vector<std::string> names_;
    std::size_t pathLength_;
    std::size_t next_ = 0;
};

}  // namespace platform
