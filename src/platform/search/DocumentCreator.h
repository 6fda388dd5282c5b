#pragma once
// The program that made a document, where the document says so within its
// first or last few kilobytes: a PDF's "/Creator" entry, a PNG's "Software"
// text. Nothing else is read; "" when the document does not say.
#include <string>
#include <string_view>

namespace platform {

class DocumentCreator {
public:
    // `fd` is an open regular file of `size` bytes; `mime` its content type.
    static std::string read(int fd, long long size, std::string_view mime);

    // The pieces, for tests: a PDF's bytes (any part of it), a PNG's head.
    static std::string fromPdf(std::string_view bytes);
    static std::string fromPng(std::string_view head);
};

}  // namespace platform
