#pragma once
// Where the compression component takes its input from.
#include <cstdint>
#include <string>

namespace platform {

class IStreamReader {
public:
    virtual ~IStreamReader() = default;
    // Up to `count` bytes; empty at the end.
    virtual std::string Read(std::int32_t count) = 0;
    // 0, or a negative code once a read failed.
    virtual std::int32_t LastError() = 0;
};

}  // namespace platform
