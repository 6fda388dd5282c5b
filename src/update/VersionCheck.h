#pragma once
// The version check's rules: fetching the versions file once per run into a
// cache file, and finding the offer for a program in it. The fetch itself is
// given by the caller, so the rules run without a network.
#include <functional>
#include <string>
#include <string_view>

namespace update {

class VersionCheck {
public:
    // The body of the versions file; empty when the fetch brought nothing.
    using Fetch = std::function<std::string()>;

    static constexpr const char* kCacheName = ".VNTVersions.txt";

    // `folder` holds the cache file (the preferences folder).
    explicit VersionCheck(std::string folder);

    std::string cachePath() const;

    // True when the versions file is at hand, fetching it when no cache file
    // exists yet; an empty body gives false and leaves no cache. The cache
    // replaces its name only when complete. When it cannot be written at all
    // the body is kept in memory for the rest of the run instead, so the
    // check still answers from the one fetch.
    bool ConnectionAvailable(const Fetch& fetch) const;

    // "version;date" from the first line naming `name`, unless that version is
    // `runningVersion`; empty when there is nothing to offer.
    std::string CheckUpdate(std::string_view name, std::string_view runningVersion) const;

    // Removes the cache (when the main window closes).
    void deleteCache() const;

    // The offer's two fields.
    struct Offer {
        std::string version;
        std::string date;
    };
    static Offer parseOffer(std::string_view offer);

private:
    bool cacheExists() const;
    bool readCache(std::string& text) const;
    bool writeCache(const std::string& body) const;

    std::string folder_;
};

}  // namespace update
