// The process the interruption tests kill: it changes an archive as told by
// its arguments and writes one byte to descriptor 3 at each step it reaches,
// so the test can kill it at a step of its choosing. A fresh process, not a
// fork of the test, so the deflate workers it needs are its own.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "zip/ZipArchive.h"
#include "zip/ZipProgressNotifier.h"

namespace {

void step() {
    const char c = 's';
    (void)::write(3, &c, 1);
}

class StepMonitor : public zip::ZipProgressNotifier {
public:
    void EntryProgress(zip::ZipEntry&, std::int32_t, std::int32_t, bool&) override { step(); }
    void ItemError(const std::string&, std::int32_t, const std::string&, bool&) override {}
    void NextItem(const std::string&, bool&) override {}
};

}  // namespace

// add <zip> <file> <name> [size limit]
// compact <zip> <index> <index>
// flush-then-add <zip> <file> <name> <file> <name>   (then waits to be killed)
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    zip::ZipArchive a;
    if (command == "add" && argc >= 5) {
        if (argc >= 6) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = std::strtoull(argv[5], nullptr, 10);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (!a.Open(std::string(argv[2]), true)) return 10;
        step();
        StepMonitor monitor;
        a.SetProgressMonitor(&monitor);
        const bool added = a.AddItemWithRawPath(std::string(argv[3]), argv[4], 0) > 0;
        step();
        const bool closed = a.Close();
        step();
        return added && closed ? 0 : 1;
    }
    if (command == "compact" && argc >= 5) {
        if (!a.Open(std::string(argv[2]), true)) return 10;
        a.RemoveEntry(std::atoi(argv[3]));
        a.RemoveEntry(std::atoi(argv[4]));
        step();
        return a.Compact() && a.Close() ? 0 : 1;
    }
    if (command == "flush-then-add" && argc >= 7) {
        if (!a.Open(std::string(argv[2]), true)) return 10;
        if (a.AddItemWithRawPath(std::string(argv[3]), argv[4], 0) <= 0 || !a.Flush()) return 11;
        if (a.AddItemWithRawPath(std::string(argv[5]), argv[6], 0) <= 0) return 12;
        step();
        ::pause();
        return 0;
    }
    return 2;
}
