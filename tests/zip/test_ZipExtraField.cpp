/*
 * Checks the extra-field parser on fields built byte by byte: Macintosh type, creator and name
 * records, the search for a usable one among several, a field made of one Unix times record, and
 * the one-way lock. The helpers write each record as a little-endian ID and data size followed by
 * the data, so every case states its exact bytes. Each field is made with a null archive state, so
 * only parsing is exercised.
 */
#include "zip/ZipExtraField.h"

#include <gtest/gtest.h>

using zip::ZipExtraField;

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}
// One record: ID and data size as little-endian 16-bit words, then the data. ID 0x000A with "xy"
// gives 0A 00 02 00 x y.
std::string record(std::uint16_t id, const std::string& data) {
    std::string s;
    s.push_back(char(id & 0xFF));
    s.push_back(char(id >> 8));
    s.push_back(char(data.size() & 0xFF));
    s.push_back(char(data.size() >> 8));
    return s + data;
}
// A Unix record, ID 0x5855, with 8 data bytes: access time then modification time as little-endian
// 32-bit words, negatives as two's complement.
std::string ux(std::int32_t acc, std::int32_t mod) {
    std::string d;
    for (std::int32_t v : {acc, mod})
        for (int i = 0; i < 4; ++i) d.push_back(char((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return record(0x5855, d);
}

}  // namespace

TEST(ZipExtraField, MadeRecordsHaveTheExactBytes) {
    EXPECT_EQ(ZipExtraField::makeMacRecord("TEXT", "ttxt", ""),
              bytes({0x05, 0x27, 0x0C, 0x00, 0x5A, 0x50, 0x49, 0x54, 0x54, 0x45, 0x58, 0x54, 0x74, 0x74, 0x78, 0x74}));
    // A 5-byte name adds a length byte plus the name. The data grows from 12 to 18 bytes and the
    // record from 16 to 22, with type at 14 and creator at 18.
    std::string named = ZipExtraField::makeMacRecord("APPL", "abcd", "Hello");
    ASSERT_EQ(named.size(), 22u);
    EXPECT_EQ(static_cast<unsigned char>(named[2]), 18);
    EXPECT_EQ(named.substr(14, 4), "APPL");
    EXPECT_EQ(named.substr(18, 4), "abcd");
    // A name too long for its length byte is cut, and the record still reads back.
    ZipExtraField longName(nullptr, ZipExtraField::makeMacRecord("TEXT", "ttxt", std::string(300, 'n')));
    std::string t, c, n;
    ASSERT_TRUE(longName.GetTypeCreatorName(t, c, n));
    // 300 bytes don't fit one length byte, so the name is cut to 255.
    EXPECT_EQ(n.size(), 255u);
    EXPECT_EQ(t, "TEXT");
}

// The last usable Macintosh record wins. A record of size 0, or one running past the end, stops
// the walk and hides any record after it. A failed lookup writes none of its outputs, and AsData
// returns the field unchanged either way.
TEST(ZipExtraField, MacintoshRecordLookup) {
    const std::string mac = ZipExtraField::makeMacRecord("TEXT", "ttxt", "Name");
    const std::string mac2 = ZipExtraField::makeMacRecord("APPL", "crea", "Other");
    struct Case {
        const char* what;
        std::string field;
        bool found;
        const char* type;
        const char* name;
    };
    const Case cases[] = {
        {"empty", "", false, "", ""},
        {"one record", mac, true, "TEXT", "Name"},
        {"the later of two wins", mac + mac2, true, "APPL", "Other"},
        {"after an unknown record", record(0x000A, "12345678") + mac, true, "TEXT", "Name"},
        {"data size 11 ignored", record(0x2705, "ZPIT" + std::string(7, 'x')), false, "", ""},
        {"0x2605 of size 12 unusable", record(0x2605, "ZPIT" + std::string(8, 'x')), false, "", ""},
        {"name length past the record", record(0x2605, "ZPIT" + bytes({10}) + std::string(15, 'x')), false, "", ""},
        {"hidden by a size-0 record", record(0x000A, "") + mac, false, "", ""},
        {"hidden by a record running past the end", bytes({0x0A, 0x00, 0xFF, 0x00}) + mac, false, "", ""},
        {"truncated record", mac.substr(0, mac.size() - 1), false, "", ""},
        {"four bytes or fewer", mac.substr(0, 4), false, "", ""},
    };
    for (const auto& c : cases) {
        ZipExtraField f(nullptr, c.field);
        std::string type = "keep", creator = "keep", name = "keep";
        EXPECT_EQ(f.GetTypeCreatorName(type, creator, name), c.found) << c.what;
        EXPECT_EQ(type, c.found ? c.type : "keep") << c.what;
        if (c.found) {
            EXPECT_EQ(name, c.name) << c.what;
        }
        EXPECT_EQ(f.AsData(), c.field) << c.what;
    }
}

// Only a field of exactly one Unix record with 8 data bytes counts as lone. In these cases the
// times are read only from such a field with a nonzero access time; otherwise the outputs keep
// their values.
TEST(ZipExtraField, LoneUnixRecord) {
    struct Case {
        const char* what;
        std::string field;
        bool lone;
        bool times;
    };
    const Case cases[] = {
        {"lone record", ux(1000, 2000), true, true},
        {"access time 0", ux(0, 2000), true, false},
        {"followed by another record", ux(1000, 2000) + record(0x000A, "xy"), false, false},
        {"with a Macintosh record", ux(1000, 2000) + ZipExtraField::makeMacRecord("TEXT", "ttxt", ""), false, false},
        {"data size 12", record(0x5855, std::string(12, '\1')), false, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases) {
        ZipExtraField f(nullptr, c.field);
        EXPECT_EQ(f.IsUnixType1Only(), c.lone) << c.what;
        std::int32_t acc = -7, mod = -7;
        EXPECT_EQ(f.GetUnixTimes(acc, mod), c.times) << c.what;
        if (c.times) {
            EXPECT_EQ(acc, 1000);
            EXPECT_EQ(mod, 2000);
        } else {
            EXPECT_EQ(acc, -7);
        }
    }
    // Negative times (before 1970) come back signed.
    ZipExtraField neg(nullptr, ux(-5, -6));
    std::int32_t acc = 0, mod = 0;
    ASSERT_TRUE(neg.GetUnixTimes(acc, mod));
    EXPECT_EQ(mod, -6);
}

// Nothing shown unlocks a field once Lock is called.
TEST(ZipExtraField, LockIsOneWay) {
    ZipExtraField f(nullptr, "");
    EXPECT_FALSE(f.IsLocked());
    f.Lock();
    EXPECT_TRUE(f.IsLocked());
}
