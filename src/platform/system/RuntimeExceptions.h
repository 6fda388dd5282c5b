#pragma once
// Failures that the runtime raises rather than returns. Callers that the
// program expects to recover catch RuntimeException, which covers them all.
#include <stdexcept>
#include <string>

namespace platform {

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& what = "RuntimeException") : std::runtime_error(what) {}
};

// An object or item that cannot be supplied (a missing item, an unreadable folder).
class NilObjectException : public RuntimeException {
public:
    explicit NilObjectException(const std::string& what = "NilObjectException") : RuntimeException(what) {}
};

// An index below 1 or past the end of a list numbered from 1.
class OutOfBoundsException : public RuntimeException {
public:
    explicit OutOfBoundsException(const std::string& what = "OutOfBoundsException") : RuntimeException(what) {}
};

// A buffer that could not be obtained, or a size past the bounds we accept.
class OutOfMemoryException : public RuntimeException {
public:
    explicit OutOfMemoryException(const std::string& what = "OutOfMemoryException") : RuntimeException(what) {}
};

}  // namespace platform
