// Keys of an index built from record images, against hand-computed bytes,
// and the helpers that fill and step search keys.
#include "engine/storage/field_types.h"
#include "engine/storage/index_keys.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/record.h"
#include "engine/text/char_maps.h"
#include "engine/text/language_list.h"
#include "tests/storage/index_test_util.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

Bytes Hex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

class IndexKeysTest : public ::testing::Test {
protected:
    IndexKeysTest()
        : table({MakeField("ID", fldInteger, 0, fsbAutoInc), MakeField("Num", fldInteger),
                 MakeField("Name", fldString, 9)}) {}

    // Record: ID 5 (at the record ID), Num at 9 (flag + 4), Name at 14 (flag + 10).
    Bytes Record(const char* name, std::int32_t number, bool withNumber = true) {
        Bytes record(25, 0);
        le::PutI32(record.data(), rco::kRecordId, 5);
        if (withNumber) {
            record[9] = 1;
            le::PutI32(record.data(), 10, number);
        }
        if (name != nullptr) {
            record[14] = 1;
            std::memcpy(record.data() + 15, name, std::strlen(name));
        }
        return record;
    }

    Bytes Key(const IndexShape& shape, const Bytes& record, std::uint16_t language = 0) {
        const TIndexDefinition d = [&] {
            TIndexDefinition definition = MakeIndex(shape);
            definition.SetKeySize(static_cast<std::uint16_t>(TIndexFile(&table).ComputeKeySize(definition)));
            return definition;
        }();
        const TIndexKeys keys(d, 1, table.KeyFields(d), language, 0);
        Bytes key(keys.GetKeySize(), 0xEE);
        keys.GetKeyValues(record.data(), key.data());
        return key;
    }

    FakeIndexTable table;
};

}  // namespace

TEST_F(IndexKeysTest, KeysOfRecords) {
    const Bytes record = Record("ab", -1);
    EXPECT_EQ(Key({"A", {3, 2}}, record), Hex("01 6162 0000000000000000 01 7FFFFFFF"));
    // Non-unique: the record ID follows.
    EXPECT_EQ(Key({"A", {2}, false}, record), Hex("01 7FFFFFFF 80000005"));
    // A null field: flag 0 and zeros.
    EXPECT_EQ(Key({"A", {2}}, Record("ab", 7, false)), Hex("00 00000000"));
    // The auto-increment field is the record ID.
    EXPECT_EQ(Key({"A", {1}}, record), Hex("01 80000005"));
    // A descending field of a table without a language is inverted but for
    // the terminator position of a string slot.
    EXPECT_EQ(Key({"A", {3, 2}, true, false, false, icNone, {true, true}}, record),
              Hex("FE 9E9D FFFFFFFFFFFFFF 00 FE 80000000"));
    // A descending index as a whole is not inverted; its comparison is.
    EXPECT_EQ(Key({"A", {2}, true, true}, record), Hex("01 7FFFFFFF"));
    // Case-insensitive indexes upper-case the text.
    EXPECT_EQ(Key({"A", {3}, true, false, true}, Record("ab\xE4", 0)), Hex("01 4142C4 000000000000 00"));
}

TEST_F(IndexKeysTest, DeletedIndexKey) {
    Bytes record = Record("x", 1);
    record[rco::kDeleted] = 1;
    Bytes key(5);
    TIndexKeys::GetDeletedKeyValues(record.data(), key.data());
    EXPECT_EQ(key, Hex("01 80000005"));
    const TIndexKeys deleted = TIndexKeys::DeletedIndex();
    EXPECT_EQ(deleted.GetKeySize(), 5);
    EXPECT_EQ(deleted.GetSlot(), kDeletedIndexSlot);
    Bytes other = Hex("00 80000006");
    EXPECT_EQ(deleted.CompareKeys(other.data(), key.data(), 5), -1);
}

TEST_F(IndexKeysTest, IncrementAndDecrementCarry) {
    struct Case {
        const char* before;
        bool increment;
        const char* after;
    };
    for (const Case c : {Case{"00FFFF", true, "010000"}, Case{"FFFF", true, "FFFF"},
                         Case{"0100", true, "0101"}, Case{"010000", false, "00FFFF"},
                         Case{"0000", false, "0000"}, Case{"12FF", false, "12FE"}}) {
        Bytes key = Hex(c.before);
        const auto n = static_cast<std::uint32_t>(key.size());
        c.increment ? TIndexKeys::IncLastByte(key.data(), n) : TIndexKeys::DecLastByte(key.data(), n);
        EXPECT_EQ(key, Hex(c.after)) << c.before;
    }
}

TEST_F(IndexKeysTest, LowAndHighFills) {
    TIndexDefinition d = MakeIndex({"A", {3, 2}, false});
    d.SetKeySize(20);
    const TIndexKeys plain(d, 1, table.KeyFields(d), 0, 0);
    Bytes key(20, 0x55);
    plain.SetLowBytes(key.data(), 3);
    EXPECT_EQ(key, Hex("555555 00000000000000000000000000000000 00"));
    plain.SetHighBytes(key.data(), 12);
    EXPECT_EQ(key, Hex("555555 000000000000000000 FFFFFFFFFFFFFFFF"));
    // With a language, string slots take the first or last byte of the
    // language's character map; other fields and the record ID 00 or FF.
    const TCharMap map = BuildCharMap(kLanguageUSEnglish, 0);
    const TIndexKeys language(d, 1, table.KeyFields(d), kLanguageUSEnglish, 0);
    language.SetLowBytes(key.data(), 9);
    Bytes expected = Hex("555555 000000000000 00000000000000000000 00");
    std::fill_n(expected.begin() + 9, 2, map[0]);
    std::fill_n(expected.begin() + 11, 9, 0x00);
    EXPECT_EQ(key, expected);
    language.SetHighBytes(key.data(), 0);
    expected.assign(20, 0xFF);
    std::fill_n(expected.begin(), 11, map[255]);
    EXPECT_EQ(key, expected);
}

TEST_F(IndexKeysTest, ComparisonFollowsTheIndexOrder) {
    const Bytes a = Key({"A", {3}, true}, Record("a", 0));
    const Bytes upperB = Key({"A", {3}, true}, Record("B", 0));
    TIndexDefinition d = MakeIndex({"A", {3}, true});
    d.SetKeySize(11);
    const TIndexKeys bytes(d, 1, table.KeyFields(d), 0, 0);
    EXPECT_EQ(bytes.CompareKeys(a.data(), upperB.data(), 11), 1);  // 'a' > 'B' as bytes
    const TIndexKeys language(d, 1, table.KeyFields(d), kLanguageUSEnglish, 0);
    EXPECT_EQ(language.CompareKeys(a.data(), upperB.data(), 11), -1);  // a < B in the language
    d.SetDescending(true);
    const TIndexKeys descending(d, 1, table.KeyFields(d), 0, 0);
    EXPECT_EQ(descending.CompareKeys(a.data(), upperB.data(), 11), -1);
    EXPECT_EQ(descending.CompareKeys(a.data(), a.data(), 11), 0);
}
