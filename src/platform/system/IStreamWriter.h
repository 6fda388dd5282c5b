#pragma once
// Where the compression component delivers its output.
#include <cstdint>
#include <string>

namespace platform {

class IStreamWriter {
public:
    virtual ~IStreamWriter() = default;
    virtual void Write(const std::string& data) = 0;
    virtual std::int32_t LastError() = 0;
};

}  // namespace platform
