#pragma once
// The passes over one member's data once its local header was checked: the
// data is read or inflated a chunk at a time and handed to the output of the
// fork it belongs to; a MacBinary or AppleDouble header is taken from the
// front and tells where the forks lie; at the end the data must stop where
// the records say. Failures leave their message on the entry.
#include <cstdint>
#include <string>

#include "zip/ForkSplitter.h"
#include "zip/ZipEntry.h"

namespace zip {

class MemberDataReader;
class SeqDataOutputStream;
class ZipProgressNotifier;

class MemberDecoder {
public:
    enum class Header { None, AppleDouble, MacBinary };
    static constexpr std::int64_t kAppleDoubleHeader = 82;
    static constexpr std::int64_t kMacBinaryHeader = 128;

    struct Outputs {
        SeqDataOutputStream* data = nullptr;
        SeqDataOutputStream* rsrc = nullptr;
        bool headerOnly = false;  // only the header is wanted: nothing is written
    };

    // `buffer` is the pass buffer, reused as it is from member to member.
    MemberDecoder(ZipEntry& entry, MemberDataReader& reader, std::string& buffer, ZipProgressNotifier* monitor,
                  Outputs outputs);

    // Decodes the `size` bytes of data (inflating when `deflated`), passes
    // of `chunk` bytes. False at once when the resource fork's output does
    // not open; otherwise finish follows.
    bool Run(Header header, bool deflated, std::int64_t size, std::int64_t chunk, MacBinaryHeaderRef& macBinaryHeader);
    // Checks the end of the data against `crc`, reports the last progress
    // and closes the outputs.
    void finish(std::uint32_t crc);
    bool failed() const { return failed_; }
    // After finish: true when the member was decoded whole; otherwise the
    // entry holds the message.
    bool report();

private:
    bool readPass(std::int64_t n);
    bool takeHeader(Header header, MacBinaryHeaderRef& macBinaryHeader);
    void checkEnd(std::uint32_t crc);
    void fail(const std::string& message);

    ZipEntry& entry_;
    MemberDataReader& reader_;
    std::string& buf_;
    ZipProgressNotifier* monitor_;
    Outputs out_;
    ForkSplitter splitter_;
    bool deflated_ = false;
    std::int64_t size_ = 0;
    std::int64_t consumed_ = 0;
    bool failed_ = false;
    bool writeError_ = false;
    bool abort_ = false;
};

}  // namespace zip
