/*
 * Tests the password record helpers. A record made from a password is salted, hides the plain
 * text, fits a one-byte length and verifies only that exact password. Damaged records never
 * verify, and old XOR-scrambled stored fields turn into records.
 */
#include "app/PasswordRecord.h"

#include <gtest/gtest.h>

using app::PasswordRecord;

namespace {

TEST(PasswordRecord, VerifiesOnlyTheSamePassword) {
    const std::string rec = PasswordRecord::make("s3cret ünï");
    EXPECT_TRUE(PasswordRecord::isRecord(rec));
    // The record must stay within 255 bytes because the file stores its length in one byte, even
    // for a password with non-ASCII letters.
    EXPECT_LE(rec.size(), 255u) << "must fit the file's length byte";
    EXPECT_EQ(rec.find("s3cret"), std::string::npos);
    EXPECT_TRUE(PasswordRecord::verify(rec, "s3cret ünï"));
    // Each near miss differs by case, a trailing space, a missing word or dropped accents, so only
    // an exact match may pass.
    for (const char* wrong : {"", "s3cret", "S3cret ünï", "s3cret ünï ", "s3cret uni"})
        EXPECT_FALSE(PasswordRecord::verify(rec, QString::fromUtf8(wrong))) << wrong;
}

TEST(PasswordRecord, SaltMakesEachRecordDifferent) {
    EXPECT_NE(PasswordRecord::make("same"), PasswordRecord::make("same"));
}

TEST(PasswordRecord, EmptyRecordIsTheEmptyPassword) {
    // An empty stored field stands for no password and accepts only the empty string.
    EXPECT_TRUE(PasswordRecord::verify("", ""));
    EXPECT_FALSE(PasswordRecord::verify("", "x"));
}

TEST(PasswordRecord, DamagedRecordsNeverVerify) {
    // A fixed salt and 10 rounds keep the record quick to make. The damaged forms cut the hash,
    // set 0 rounds, empty the salt, put non-base64 text in the salt, and give a round count beyond
    // 32-bit range.
    const std::string good = PasswordRecord::make("pw", "0123456789abcdef", 10);
    ASSERT_TRUE(PasswordRecord::verify(good, "pw"));
    const std::string damaged[] = {
        good.substr(0, good.size() - 4),
        "$pbkdf2-sha256$0$MDEyMzQ1Njc4OWFiY2RlZg==$" + good.substr(good.rfind('$') + 1),
        "$pbkdf2-sha256$10$$" + good.substr(good.rfind('$') + 1),
        "$pbkdf2-sha256$10$!!!$abc",
        "$pbkdf2-sha256$99999999999$AA==$AA==",
    };
    for (const auto& d : damaged) EXPECT_FALSE(PasswordRecord::verify(d, "pw")) << d;
}

TEST(PasswordRecord, OldScrambledPasswordBecomesARecord) {
    const std::uint8_t key = 0x5A;
    std::string scrambled;
    // The old form XORs each byte with one key byte, so the same key undoes it.
    for (char c : std::string("letmein")) scrambled += char(c ^ key);
    EXPECT_EQ(PasswordRecord::unscramble(scrambled, key), "letmein");
    const std::string rec = PasswordRecord::fromStoredField(scrambled, key);
    EXPECT_TRUE(PasswordRecord::isRecord(rec));
    EXPECT_TRUE(PasswordRecord::verify(rec, "letmein"));
    // A record read back is kept as it is, not scrambled again.
    EXPECT_EQ(PasswordRecord::fromStoredField(rec, key), rec);
    // An empty field stays empty rather than becoming a record of the empty password.
    EXPECT_EQ(PasswordRecord::fromStoredField("", key), "");
}

}  // namespace
