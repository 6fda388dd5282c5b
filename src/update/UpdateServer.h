#pragma once
// Where updates come from and who may sign them: the maker's host and the
// release key are build settings. Requests always go over https://; only a
// test may point the program at a plain-http server, and only on this
// machine's loopback address.
#include <QString>
#include <QUrl>

#include <string>

namespace update {

class UpdateServer {
public:
    // "https://" + host + "/versions.txt"; invalid when the build names no host.
    static QUrl versionsUrl();
    // "https://" + host + "/Resources/Vantorel_En_UB.zip".
    static QUrl archiveUrl();
    // The archive's detached signature: its URL + ".sig".
    static QUrl signatureUrl();
    // The 32-byte Ed25519 public key of the releases; empty when none is built in.
    static std::string publicKey();

    // The base URL ("https://host[:port]") for a host setting; invalid for an
    // empty or malformed one (a path, user name or query is refused).
    static QUrl baseFor(const QString& hostSetting);
    // 64 hexadecimal digits to 32 bytes; empty when malformed.
    static std::string keyFromHex(const std::string& hex);

    // Points the program at another server and key until reset. Refused
    // (false, nothing changed) unless the base is https, or http on
    // 127.0.0.1 / ::1.
    static bool override(const QUrl& base, const std::string& publicKey);
    static void reset();
};

}  // namespace update
