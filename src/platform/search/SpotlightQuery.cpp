/*
 * Turns a query text into a finished folder walk and hands out its hits as items. Run parses the
 * text, fixes its time values against a single clock reading, picks the roots (the scope's, else
 * defaultRoots) and passes everything to SearchWalk. The results sit behind a shared pointer, so
 * every SpotlightItem keeps the results it came from alive even after a later Run replaces them.
 */
#include "platform/search/SpotlightQuery.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cstdlib>

#include "platform/identity/VolumeList.h"
#include "platform/search/QueryParser.h"
#include "platform/search/SearchWalk.h"

namespace platform {

void SpotlightQuery::Run() {
    // Cleared first, so a throw below leaves Count at 0 and stopped false instead of the previous
    // run's answers.
    results_.reset();
    ParsedQuery parsed;
    try {
        parsed = QueryParser::parse(Query);
    } catch (const QueryParseError& e) {
        throw SpotlightException(e.what());
    }
    // One reading of the clock, so every "$time" value in the query is measured from the same
    // instant.
    const auto now = scope.clock ? scope.clock() : std::chrono::system_clock::now();
    TimeKeywords(now, scope.firstDayOfWeek).resolveAll(parsed.root);

    SearchWalkOptions options;
    options.roots = scope.roots.empty() ? defaultRoots() : scope.roots;
    // defaultRoots can come back empty, for instance with no home found and a volume list that
    // lists nothing.
    if (options.roots.empty()) throw SpotlightException("There is no folder to search.");
    options.types = scope.types;
    options.threads = scope.threads;
    options.stop = scope.stop;
    options.progress = scope.progress;
    results_ = std::make_shared<const SearchResults>(SearchWalk::run(parsed, options));
}

SpotlightItem SpotlightQuery::Item(int index) const {
    // Checked while still an int, so a negative index never becomes a huge size_t.
    if (index < 0 || index >= Count()) return {};
    return SpotlightItem(results_, static_cast<size_t>(index));
}

FolderItem SpotlightItem::File() const {
    if (!results_) return {};
    std::string p = results_->path(index_);
    if (p.size() >= PATH_MAX) return {};
    return FolderItem(std::move(p));
}

std::vector<std::string> SpotlightQuery::defaultRoots(const VolumeList* volumes) {
    std::vector<std::string> roots;
    // Drops empty paths and repeats; the first copy keeps its place, so a home folder that is also
    // a mount point stays first and appears once.
    auto add = [&](std::string path) {
        if (!path.empty() && std::find(roots.begin(), roots.end(), path) == roots.end())
            roots.push_back(std::move(path));
    };
    std::string home;
    // HOME is used only when it is absolute; otherwise the password entry's folder is used.
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    if (!home.empty()) add(FolderItem(home).path());
    // The system volume too, as every other: the walk never enters a mount
    // nor the home folder again, so this costs only what lies outside them.
    std::shared_ptr<const VolumeList> mounted;
    if (!volumes) {
        mounted = VolumeList::mounted();
        volumes = mounted.get();
    }
    // "/" is added by hand only when no volume list could be had at all.
    if (volumes) {
        for (const auto& v : volumes->volumes()) add(v.mountPoint);
    } else {
        add("/");
    }
    return roots;
}

}  // namespace platform
