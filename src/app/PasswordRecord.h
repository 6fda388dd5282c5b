#pragma once
// The access password is kept only as a salted PBKDF2 record inside the
// password field of the preferences file, so the file never yields the
// password back. Files from the old layout held the password XOR-scrambled
// with a one-byte key; they are still read and become a record in memory,
// and the file is rewritten as a record at the next save.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace app {

class PasswordRecord {
public:
    // PBKDF2-HMAC-SHA256. The count is stored in each record, so it can grow
    // later without breaking older files.
    static constexpr int kIterations = 100000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;

    // A new record for this password (UTF-8 of the typed text), with a fresh salt.
    static std::string make(const QString& password);
    static std::string make(const QString& password, const QByteArray& salt, int iterations);

    // True when `typed` is the password of `record`. An empty record is the
    // empty password. Comparison time does not depend on where they differ.
    static bool verify(const std::string& record, const QString& typed);

    static bool isRecord(const std::string& stored);
    // Begins like a record but does not parse: a damaged file, never to be
    // taken for an old scrambled password.
    static bool isDamagedRecord(const std::string& stored);

    // The old layout's scrambling: each byte XOR the one-byte key.
    static QString unscramble(const std::string& stored, std::uint8_t key);

    // The stored field as read from a file: a record stays as it is, an old
    // scrambled password becomes a record.
    static std::string fromStoredField(const std::string& stored, std::uint8_t key);
};

}  // namespace app
