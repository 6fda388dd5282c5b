#pragma once
// How many folder descriptors a walk may hold at once. Every walk of the
// program (search, folder size, copy, delete, zip writing) holds a bounded
// number of folders open and reopens the others when it needs them again;
// the bound comes from here, so that no walk can use up the descriptors the
// rest of the process needs.
namespace platform {

class DescriptorBudget {
public:
    // `most`, but never more than a quarter of the descriptors the process
    // may still open under its own limit (RLIMIT_NOFILE): a walk shares them
    // with the rest of the process, may run beside another walk, and opens
    // files besides its folders. Never fewer than two.
    static int forWalk(int most);

    // How many more descriptors the process may open under its own limit
    // (RLIMIT_NOFILE), those it holds already counted; `unlimited` when no
    // limit is set. 0 when even counting them failed.
    static long spare(long unlimited);

    // Whether an open failed for want of descriptors (or kernel memory for
    // one): the walk gives back folders it holds and tries again, rather
    // than passing over what it could not open.
    static bool exhausted(int err);
    // Whether a call failed because the process or the system has no
    // descriptor left: a cause to name as such, never as the place's fault.
    static bool outOfDescriptors(int err);
};

}  // namespace platform
