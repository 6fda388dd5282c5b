/*
 * Static helpers over ZipArchiveData's entries_1 list, whose slot 0 holds no entry. lookup scans
 * for a stored name, and nameKey gives the name-table key. pairCompanions runs after the directory
 * is read. It removes "__MACOSX" folder entries and each AppleDouble companion whose owner is in
 * the table, and attaches each companion to its owner. It then records in pairedAway the
 * read-order indexes of every removed record.
 */
#include "zip/ZipDirectoryIndex.h"

#include "zip/ZipArchiveData.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"

namespace zip {

std::int32_t ZipDirectoryIndex::lookup(const ZipArchiveData& d, const std::string& storedName, std::int32_t start) {
    // 0 is the not-found result, so the scan never starts below slot 1.
    if (start < 1) start = 1;
    for (std::int32_t i = start; i <= d.EntryCount(); ++i) {
        const auto& e = d.entries_1[static_cast<std::size_t>(i)];
        if (e && e->z_origEncodedName() == storedName) return i;
    }
    return 0;
}

std::string ZipDirectoryIndex::nameKey(const std::string& storedName) {
    // Exact bytes serve as the key: two names that differ only in letter case
    // are two different entries on a case-sensitive file system.
    if (!storedName.empty() && storedName.back() == '/') return storedName.substr(0, storedName.size() - 1);
    return storedName;
}

void ZipDirectoryIndex::pairCompanions(ZipArchiveData& d, ZipNameTable& names) {
    static const std::string kMacOSX = "__MACOSX/";
    // A snapshot in read order, taken before any erasure, used at the end to work out pairedAway.
    d.recordsAsRead.assign(d.entries_1.begin() + 1, d.entries_1.end());
    d.pairedAway.clear();
    // Walking from the end keeps the lower indexes valid when an entry is erased.
    for (std::int32_t i = d.EntryCount(); i >= 1; --i) {
        const std::shared_ptr<ZipEntry> e = d.entries_1[static_cast<std::size_t>(i)];
        if (!e || !e->hasDittoName()) continue;
        const auto& field = e->centralExtra();
        // Only companions whose central extra field is IsUnixType1Only are paired; the others stay
        // ordinary entries.
        if (!field || !field->IsUnixType1Only()) continue;
        const std::string& n = e->z_origEncodedName();
        std::string r = n;
        if (n.compare(0, kMacOSX.size(), kMacOSX) == 0) {
            r = n.substr(kMacOSX.size());
            if (r.empty() || r.back() == '/') {
                // The "__MACOSX" folder itself or a folder inside it.
                d.entries_1.erase(d.entries_1.begin() + i);
                continue;
            }
        }
        // Prefixing "/" lets a top-level "._a" match too. Example: r = "dir/._a.txt" gives p = 5
        // and owner "dir/a.txt"; r = "._a" gives p = 1 and owner "a".
        const std::int32_t p = ZipArchiveData::lastInStr("/" + r, "/._");
        // Without a "/._" the name is left as an ordinary entry.
        if (p == 0) continue;
        // "/" + r has the "/" at p, so r's "._" starts at index p - 1.
        const std::string owner =
            r.substr(0, static_cast<std::size_t>(p - 1)) + r.substr(static_cast<std::size_t>(p + 1));
        const auto it = names.find(nameKey(owner));
        if (it == names.end()) continue;
        const std::shared_ptr<ZipEntry> o = it->second;
        // Taking the owner out of the table lets it receive at most one companion; a second
        // companion for the same owner stays listed.
        names.erase(it);
        d.entries_1.erase(d.entries_1.begin() + i);
        o->z_setAppleDoubleEntry(e);
        d.dittoFormat = true;
    }
    // Nothing was removed, so pairedAway stays empty and the snapshot is dropped.
    if (d.EntryCount() == static_cast<std::int32_t>(d.recordsAsRead.size())) {
        d.recordsAsRead.clear();
        return;
    }
    std::size_t next = 1;
    // Both lists keep read order, so one merging pass finds the gaps. Example: read A, ._A, B
    // leaves entries A, B and pairedAway {1}.
    for (std::size_t i = 0; i < d.recordsAsRead.size(); ++i) {
        if (next < d.entries_1.size() && d.entries_1[next] == d.recordsAsRead[i]) ++next;
        else
            d.pairedAway.push_back(i);
    }
}

}  // namespace zip
