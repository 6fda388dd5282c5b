/*
 * Keeps the four named file types in a static table that the accessors fill on first use, and
 * matches an item to a type by its kind code or by a case-insensitive extension. A FileTypeSet,
 * built with +, accepts an item when any member accepts it, and joins the members' filter texts
 * for a file dialog.
 */
#include "app/MyFileTypes.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {
// Filled only by Initialize; at() calls it first while g_ready is false, so callers need not.
FileType g_types[4];
bool g_ready = false;

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    if (suffix.size() > s.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Empty pieces are dropped, so ".a;;.b;" gives ".a" and ".b", and an empty Extensions gives none.
std::vector<std::string> extensionsOf(const FileType& t) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : t.Extensions) {
        if (c == ';') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

const FileType& at(int i) {
    if (!g_ready) MyFileTypes::Initialize();
    return g_types[i];
}
}  // namespace

std::string FileType::filterText() const {
    const auto exts = extensionsOf(*this);
    // With no extension, the filter matches every file, e.g. "Special/Folder (*)".
    if (exts.empty()) return Name + " (*)";
    std::string patterns;
    for (const auto& e : exts) {
        if (!patterns.empty()) patterns += ' ';
        patterns += '*';
        patterns += e;
    }
    return Name + " (" + patterns + ")";
}

bool FileType::accepts(const std::string& macType, const std::string& name) const {
    if (MacType == "????") return true;
    if (!MacType.empty() && MacType == macType) return true;
    for (const auto& e : extensionsOf(*this))
        if (endsWithNoCase(name, e)) return true;
    return false;
}

bool FileTypeSet::accepts(const std::string& macType, const std::string& name) const {
    return std::any_of(types.begin(), types.end(), [&](const FileType& t) { return t.accepts(macType, name); });
}

std::string FileTypeSet::filterText() const {
    std::string out;
    for (const auto& t : types) {
        // Filters are joined with ";;", e.g. "Text/Plain (*.txt);;Application/Any (*.app)".
        if (!out.empty()) out += ";;";
        out += t.filterText();
    }
    return out;
}

FileTypeSet operator+(const FileType& a, const FileType& b) { return FileTypeSet{{a, b}}; }

namespace MyFileTypes {
void Initialize() {
    g_types[0] = {"Special/Any", "", "????", "????"};
    g_types[1] = {"Application/Any", ".app", "APPL", "????"};
    g_types[2] = {"Text/Plain", ".txt", "TEXT", "ttxt"};
    g_types[3] = {"Special/Folder", "", "fold", "MACS"};
    g_ready = true;
}
const FileType& SpecialAny() { return at(0); }
const FileType& ApplicationAny() { return at(1); }
const FileType& TextPlain() { return at(2); }
const FileType& SpecialFolder() { return at(3); }
}  // namespace MyFileTypes

}  // namespace app
