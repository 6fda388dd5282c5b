/*
 * Looks up classic type and creator codes for a file name by searching a fixed table of common
 * extensions in order. The extension is lower-cased first. A name that finds no row returns false
 * and leaves type and creator untouched.
 */
#include "platform/macfiles/TypeCreatorMap.h"

#include <cstring>
#include <string_view>

namespace platform {
namespace {

struct Mapping {
    const char* ext;
    const char* type;
    const char* creator;
};

// The common entries of the classic map; "????" would say nothing, so names
// outside the table are reported as unmapped instead.
constexpr Mapping kMap[] = {
    {"txt", "TEXT", "ttxt"},  {"text", "TEXT", "ttxt"}, {"rtf", "RTF ", "ttxt"}, {"html", "TEXT", "MOSS"},
    {"htm", "TEXT", "MOSS"},  {"xml", "TEXT", "ttxt"},  {"c", "TEXT", "CWIE"},   {"h", "TEXT", "CWIE"},
    {"cpp", "TEXT", "CWIE"},  {"pdf", "PDF ", "prvw"},  {"ps", "TEXT", "prvw"},  {"jpg", "JPEG", "prvw"},
    {"jpeg", "JPEG", "prvw"}, {"png", "PNGf", "prvw"},  {"gif", "GIFf", "prvw"}, {"tif", "TIFF", "prvw"},
    {"tiff", "TIFF", "prvw"}, {"bmp", "BMPf", "prvw"},  {"zip", "ZIP ", "SITx"}, {"sit", "SIT!", "SITx"},
    {"hqx", "TEXT", "SITx"},  {"bin", "BINA", "SITx"},  {"gz", "Gzip", "SITx"},  {"tgz", "Gzip", "SITx"},
    {"tar", "TARF", "SITx"},  {"dmg", "devi", "ddsk"},  {"mp3", "MPG3", "TVOD"}, {"aif", "AIFF", "TVOD"},
    {"aiff", "AIFF", "TVOD"}, {"wav", "WAVE", "TVOD"},  {"mov", "MooV", "TVOD"}, {"mp4", "mpg4", "TVOD"},
    {"doc", "W8BN", "MSWD"},  {"xls", "XLS8", "XCEL"},  {"ppt", "SLD8", "PPT3"},
};

}  // namespace

bool mapFilenameToTypeCreator(const std::string& name, std::string& type, std::string& creator) {
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
    std::string ext = name.substr(dot + 1);
    if (ext.size() > 8) return false;
    // Only ASCII capitals are folded, so "PDF" matches "pdf" and every other byte stays as it is.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& m : kMap) {
        if (ext == m.ext) {
            // Assigning a count of 4 keeps the trailing space in codes such as "PDF ".
            type.assign(m.type, 4);
            creator.assign(m.creator, 4);
            return true;
        }
    }
    return false;
}

}  // namespace platform
