#pragma once
// Runs a program with an argument vector: never through a shell, so no name
// or path handed over can change what is run.
#include "platform/system/SystemError.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform {

class CommandRunner {
public:
    enum class LineEnds {
        Keep,            // the program's bytes as they are
        CarriageReturn,  // "\r\n" and "\n" become "\r" (what the command results expect)
        LineFeed,        // "\r\n" and "\r" become "\n" (text shown to the user)
    };

    struct Options {
        // The child (and everything it started in its process group) is
        // ended when this runs out.
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
        LineEnds lineEnds = LineEnds::Keep;
        // Where standard output goes, in this order of precedence: an open
        // descriptor the caller owns (left open), a file created or
        // truncated at outputPath (never through a final symbolic link), or
        // captured into Result::output.
        int outputFd = -1;
        std::string outputPath;
        bool mergeStderr = false;  // else standard error is discarded
        // What the child reads as its input: an open descriptor the caller
        // owns (left open), else /dev/null.
        int inputFd = -1;
        // Captured output stops growing here: a program that floods its
        // output is ended and Result::outputTruncated says so. Output sent
        // to a descriptor or a file is not capped.
        std::size_t maxCapture = 16u << 20;
    };

    struct Result {
        bool started = false;          // the program could be found and run
        SystemError spawnError;        // when it could not, or when the output file failed
        bool timedOut = false;         // ended by the time-out
        int exitStatus = -1;           // exit code; -1 when ended by a signal
        int termSignal = 0;            // the signal that ended it, if any
        std::string output;            // captured output (when not sent elsewhere)
        bool outputTruncated = false;  // the capture reached maxCapture; the program was ended
        bool succeeded() const { return started && !timedOut && exitStatus == 0; }
    };

    // argv[0] is looked up on PATH when it holds no "/". The child reads
    // /dev/null (or inputFd) as input and inherits no descriptor but 0, 1
    // and 2.
    static Result run(const std::vector<std::string>& argv, const Options& options);
    static Result run(const std::vector<std::string>& argv) { return run(argv, Options{}); }

    // The line-end conversion, for text that did not come from a child.
    static std::string convertLineEnds(std::string_view text, LineEnds mode);
};

}  // namespace platform
