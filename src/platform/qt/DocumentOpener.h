#pragma once
// Opening a file with the program the desktop associates with it (the
// system's "open"), behind an interface so tests can record what was opened.
#include <string>

namespace platform {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // False when the desktop could not be asked to open it.
    virtual bool open(const std::string& path) = 0;
};

DocumentOpener& documentOpener();
// Installs `o` (not owned) for the rest of the run, or the real one for nullptr.
void setDocumentOpener(DocumentOpener* o);

}  // namespace platform
