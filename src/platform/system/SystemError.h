#pragma once
// Why something the system layer did failed: either the kernel's errno or a
// reason of the program's own. Our reasons never travel as an errno: a
// number the kernel also answers (ESTALE from NFS, ENOLINK, EILSEQ) would be
// taken for ours, and ours would be shown in the kernel's words.
#include <optional>
#include <string>

namespace platform {

class SystemError {
public:
    enum class Reason {
        CannotHoldLinks,      // the folder's file system holds no links (exFAT, FAT)
        NameNotHeld,          // the folder's file system can't hold the item's name
        NotTheFile,           // the name no longer holds the file that was to be replaced
        CannotReplaceSafely,  // the folder's file system gives no safe way to replace a file
        LostConnection,       // refused, reset, timed out, TLS refused, or led to another host
        NameNotResolved,      // the server's name was not found
        FileNotWritable,      // the destination folder or disk refused a download's body
        DownloadBusy,         // a download is already running
        TooLarge,             // the body is, or is announced, larger than the caller allows
        LengthMismatch,       // the body ran past the length its answer announced
        NotShown,             // the item found is no longer the one shown (another item, or a link, stands there)
        Stopped,              // the user asked the work to stop
        SourceEnded,          // the source ended before all the bytes asked of it were read
    };

    constexpr SystemError() = default;  // no failure
    // An int is always the kernel's errno, so that the calls' errno values
    // pass as they are.
    constexpr SystemError(int kernelError) : kernelError_(kernelError) {}
    constexpr SystemError(Reason reason) : reason_(reason), own_(true) {}

    constexpr explicit operator bool() const { return own_ || kernelError_ != 0; }
    // 0 for a reason of ours.
    constexpr int kernelError() const { return kernelError_; }
    constexpr bool is(Reason reason) const { return own_ && reason_ == reason; }
    // None for a kernel errno.
    constexpr std::optional<Reason> reason() const { return own_ ? std::optional<Reason>(reason_) : std::nullopt; }
    constexpr bool operator==(const SystemError&) const = default;

    // What the failure says to a user: the kernel's words for an errno, the
    // program's own for its reasons.
    std::string text() const;
    static std::string textOf(Reason reason);

private:
    int kernelError_ = 0;
    Reason reason_ = Reason::CannotHoldLinks;
    bool own_ = false;
};

}  // namespace platform
