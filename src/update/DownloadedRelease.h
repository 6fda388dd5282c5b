#pragma once
// What becomes of the downloaded release, as one piece of work for a
// worker thread: its signature checked through the one descriptor taken of
// the download, exactly that file named "Vantorel.zip", then unpacked
// beside it (ReleaseUnpacker). Nothing of the download is read as an
// archive before it verified, and what is named and unpacked is the file
// whose bytes verified, whatever its hidden name leads to by then.
//
// The hidden name goes only while it still holds the download; a file
// another program put there is left alone. A stop asked ends the check
// between two pieces and the unpacking between two entries; either way
// the folder is left as it was.
#include "platform/system/UniqueFd.h"
#include "platform/system/WorkControl.h"
#include "update/ReleaseSignature.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace update {

class DownloadedRelease {
public:
    // Refused: the signature did not verify (signatureResult() says how);
    // Replaced: the download lost its name to another file before it could
    // be named, so nothing verified can be; Failed: the naming or the
    // unpacking failed (message()).
    enum class Outcome { Done, Refused, Replaced, Failed, Stopped };

    // `download` is open on the hidden file at `hiddenPath`; the release
    // takes the name `namedPath` in the same folder.
    DownloadedRelease(platform::UniqueFd download, std::string hiddenPath, std::string namedPath,
                      std::string signatureFile, std::string version, std::string publicKey);

    Outcome run();

    // How far the check and the unpacking came, for the window's bar; a
    // stop asked through either ends the work.
    platform::WorkControl& checking() { return checking_; }
    platform::WorkControl& unpacking() { return unpacking_; }
    void requestStop() {
        checking_.requestStop();
        unpacking_.requestStop();
    }

    ReleaseSignature::Result signatureResult() const { return signatureResult_; }
    const std::string& message() const { return message_; }
    // After Done: the installer package this unpacking wrote, or empty.
    const std::string& installer() const { return installer_; }

    // Removes what a run killed while naming the download left beside
    // `namedPath`; every run does so before it names its own.
    static void removeLeftovers(const std::string& namedPath);

    // Called on the work's thread after each entry took effect; for tests.
    void setAfterEntry(std::function<void(std::int32_t)> hook) { afterEntry_ = std::move(hook); }

private:
    enum class Naming { Named, Replaced, Failed };
    Naming giveName();
    Naming renameIntoPlace();
    Naming fail(int error);
    void dropHiddenName();

    platform::UniqueFd download_;
    std::string hiddenPath_, namedPath_, signatureFile_, version_, publicKey_;
    platform::WorkControl checking_, unpacking_;
    ReleaseSignature::Result signatureResult_ = ReleaseSignature::Result::Unreadable;
    std::string message_;
    std::string installer_;
    std::function<void(std::int32_t)> afterEntry_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace update
