/*
 * Builds the update server's addresses and public key from build-time settings, or from a
 * process-wide override set by override() and dropped by reset(). Each address is the base with a
 * fixed path; an unusable base gives an empty QUrl for all three.
 */
#include "update/UpdateServer.h"

#include "platform/system/HexDigits.h"

#include <QHostAddress>

#include <optional>

namespace update {

namespace {

struct Settings {
    QUrl base;
    std::string key;
};

// One override shared by every caller in the process, made on first use.
std::optional<Settings>& overridden() {
    static std::optional<Settings> s;
    return s;
}

QUrl base() {
    if (overridden()) return overridden()->base;
    return UpdateServer::baseFor(QStringLiteral(VANTOREL_UPDATE_HOST));
}

QUrl withPath(const QString& path) {
    QUrl b = base();
    // An empty base gives empty addresses rather than relative ones.
    if (!b.isValid() || b.isEmpty()) return {};
    b.setPath(path);
    return b;
}

}  // namespace

QUrl UpdateServer::baseFor(const QString& hostSetting) {
    if (hostSetting.isEmpty()) return {};
    // The setting must be a bare host, optionally with a port: any user info, path, query or
    // fragment gives an empty base, and so empty addresses.
    QUrl url(QStringLiteral("https://") + hostSetting, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment())
        return {};
    return url;
}

QUrl UpdateServer::versionsUrl() { return withPath(QStringLiteral("/versions.txt")); }
QUrl UpdateServer::archiveUrl() { return withPath(QStringLiteral("/Resources/Vantorel_En_UB.zip")); }
QUrl UpdateServer::signatureUrl() { return withPath(QStringLiteral("/Resources/Vantorel_En_UB.zip.sig")); }

std::string UpdateServer::keyFromHex(const std::string& hex) {
    // 64 hex digits give the 32 bytes of the key, two digits each, the first as the high half; any
    // other length or a non-hex digit gives an empty key.
    if (hex.size() != 64) return {};
    std::string out;
    for (std::size_t i = 0; i < 64; i += 2) {
        const int hi = platform::HexDigits::valueOf(static_cast<unsigned char>(hex[i]));
        const int lo = platform::HexDigits::valueOf(static_cast<unsigned char>(hex[i + 1]));
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string UpdateServer::publicKey() {
    if (overridden()) return overridden()->key;
    return keyFromHex(VANTOREL_UPDATE_PUBLIC_KEY);
}

bool UpdateServer::override(const QUrl& base, const std::string& publicKey) {
    // Like baseFor, the base may have no path; the key is stored as given, without the length
    // check keyFromHex makes.
    if (!base.isValid() || base.host().isEmpty() || !base.path().isEmpty()) return false;
    const bool secure = base.scheme() == QLatin1String("https");
    // Plain http is only taken for a literal loopback address: a host name does not parse as an
    // address, so it counts as not loopback.
    const bool loopbackHttp = base.scheme() == QLatin1String("http") && QHostAddress(base.host()).isLoopback();
    if (!secure && !loopbackHttp) return false;
    overridden() = Settings{base, publicKey};
    return true;
}

void UpdateServer::reset() { overridden().reset(); }

}  // namespace update
