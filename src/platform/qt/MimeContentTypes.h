#pragma once
// Content types from the desktop's shared MIME database, the same answer
// the file managers give.
#include "platform/search/ContentTypes.h"

namespace platform {

class MimeContentTypes final : public ContentTypes {
public:
    std::string mimeType(std::string_view name, std::string_view head) const override;
    bool isText(std::string_view mime) const override;
    // One for the run.
    static const MimeContentTypes& instance();
};

}  // namespace platform
