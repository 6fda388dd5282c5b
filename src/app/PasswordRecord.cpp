/*
 * Builds, parses and checks the text records that hold the access password. A record is
 * "$pbkdf2-sha256$", the iteration count, the base64 salt and the base64 key, joined by '$'. make
 * writes it and parse takes it apart. verify derives a key from the typed text with the stored
 * salt and count, then compares it with the stored key.
 */
#include "app/PasswordRecord.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace app {

namespace {
constexpr char kPrefix[] = "$pbkdf2-sha256$";

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parse(const std::string& record, Parsed& out) {
    const QByteArray bytes = QByteArray::fromStdString(record);
    if (!bytes.startsWith(kPrefix)) return false;
    // Skipping sizeof kPrefix - 1 drops the prefix but not a terminating NUL. Base64 never
    // contains '$', so a well-formed rest splits into exactly count, salt and key.
    const QList<QByteArray> parts = bytes.mid(int(sizeof kPrefix) - 1).split('$');
    if (parts.size() != 3) return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    auto salt = QByteArray::fromBase64Encoding(parts[1], QByteArray::AbortOnBase64DecodingErrors);
    auto key = QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
    // The key must decode to exactly kKeyBytes, the length derive always asks for, so the two can
    // be compared byte for byte.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != PasswordRecord::kKeyBytes) return false;
    out = {iterations, salt.decoded, key.decoded};
    return true;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              PasswordRecord::kKeyBytes);
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

std::string PasswordRecord::make(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray key = derive(password, salt, iterations);
    QByteArray out(kPrefix);
    out += QByteArray::number(iterations) + '$' + salt.toBase64() + '$' + key.toBase64();
    return out.toStdString();
}

std::string PasswordRecord::make(const QString& password) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return make(password, salt, kIterations);
}

bool PasswordRecord::isRecord(const std::string& stored) {
    Parsed p;
    return parse(stored, p);
}

bool PasswordRecord::isDamagedRecord(const std::string& stored) {
    // A text that begins with the prefix but fails parse is damaged. fromStoredField hands it back
    // unchanged, so it is never unscrambled into a password.
    return stored.compare(0, sizeof kPrefix - 1, kPrefix) == 0 && !isRecord(stored);
}

bool PasswordRecord::verify(const std::string& record, const QString& typed) {
    if (record.empty()) return typed.isEmpty();
    Parsed p;
    if (!parse(record, p)) return false;
    return constantTimeEqual(derive(typed, p.salt, p.iterations), p.key);
}

QString PasswordRecord::unscramble(const std::string& stored, std::uint8_t key) {
    QString out;
    out.reserve(qsizetype(stored.size()));
    // Each byte XOR the key becomes one character with that code, below 256. For example, byte
    // 0xC1 with key 0x80 gives 0x41, 'A'. make then hashes the UTF-8 of these characters.
    for (unsigned char c : stored) out.append(QChar(char16_t(static_cast<unsigned char>(c ^ key))));
    return out;
}

std::string PasswordRecord::fromStoredField(const std::string& stored, std::uint8_t key) {
    // An empty field stays empty, so verify keeps treating it as the empty password. Records and
    // damaged records pass through as they are. Anything else is unscrambled and hashed again with
    // a new salt.
    if (stored.empty() || isRecord(stored) || isDamagedRecord(stored)) return stored;
    return make(unscramble(stored, key));
}

}  // namespace app
