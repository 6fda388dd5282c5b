#pragma once
// Running a benchmark's peer tool: an argument vector (never a shell line),
// optionally in a folder of its own, its output discarded, written to a
// file or kept; its wall time, exit status and peak memory.
#include <string>
#include <vector>

namespace benchsupport {

struct PeerOptions {
    // The folder it runs in; this process's own when empty.
    std::string folder = {};
    // Where its output goes: this file (created or emptied) when named,
    // else nowhere. With `capture`, into PeerResult::output instead.
    std::string outputFile = {};
    bool capture = false;
    // Its error output goes nowhere instead of to ours.
    bool quiet = false;
};

struct PeerResult {
    // -1 when it could not start or did not exit by itself.
    int exitStatus = -1;
    double seconds = 0;
    double peakRssMiB = 0;
    std::string output;
    bool ok() const { return exitStatus == 0; }
};

// Its input is empty, so no tool waits for a person.
PeerResult runPeer(const std::vector<std::string>& argv, const PeerOptions& options = {});

// Whether `name` is a program on the PATH.
bool havePeer(const std::string& name);

// The time of a successful run, -1 when it failed: the form the benchmarks
// that only time a peer want.
double peerSeconds(const std::vector<std::string>& argv, const PeerOptions& options = {});

}  // namespace benchsupport
