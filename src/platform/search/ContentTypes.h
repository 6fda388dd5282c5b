#pragma once
// A file's content type: the MIME type from its name and first bytes, and
// the uniform type identifier the query compares ("public.jpeg"). The
// program installs the desktop's MIME database; the built-in answer knows
// a few signatures and tells text from binary, for the plain tools.
#include <string>
#include <string_view>

namespace platform {

class ContentTypes {
public:
    virtual ~ContentTypes() = default;
    // Called from several threads at once.
    virtual std::string mimeType(std::string_view name, std::string_view head) const = 0;
    // Documents of that type are text, so their content is searched.
    virtual bool isText(std::string_view mime) const = 0;

    // The identifier for a MIME type, from a table of common types; a type
    // the table lacks keeps its MIME name, so it can still be searched for.
    static std::string utiForMime(std::string_view mime);
    // The built-in answer.
    static const ContentTypes& basic();
};

// Identifiers of what is not a regular file.
inline constexpr std::string_view kUtiFolder = "public.folder";
inline constexpr std::string_view kUtiApplicationBundle = "com.apple.application-bundle";
inline constexpr std::string_view kUtiSymlink = "public.symlink";
inline constexpr std::string_view kUtiItem = "public.item";

}  // namespace platform
