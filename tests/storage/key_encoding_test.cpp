// Key bytes of every numeric type against hand-computed values, the order
// they give under unsigned byte comparison, and table scrambling.
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/key_collation.h"
#include "engine/storage/key_compare.h"
#include "engine/storage/key_encoding.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/scramble.h"
#include "engine/storage/field_values.h"
#include "tests/storage/file_test_util.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how field values become index key bytes, how such keys compare, how buffers are scrambled
// and how storage sizes follow from field types. Field builds a definition, Key passes a value
// through PrepareDataForIndex into a slot of one flag byte plus the storage size, and the tests
// compare the slots with fixed bytes or sort them. The caller sets the flag byte before encoding,
// 1 for a value and 0 for null, because descending order inverts it along with the value.
// Collation tests fill slots by hand and call the compare functions directly.
TFieldDefinition Field(std::uint8_t type, std::uint8_t size = 0) {
    TFieldDefinition field;
    field.SetType(type);
    field.SetSize(size);
    field.UpdateFieldSize();
    return field;
}

// The key slot of one value: flag byte 1 and the encoded value, or a null slot.
template <class T>
Bytes Key(std::uint8_t type, const T* value, bool descending = false) {
    // T must be as wide as the type's storage size, since sizeof(T) bytes are copied into a buffer
    // of that size. A boolean takes two bytes, for instance, so its callers pass a 16-bit value.
    const TFieldDefinition field = Field(type);
    Bytes slot(field.GetStorageSize() + 1u, 0);
    Bytes stored(field.GetStorageSize(), 0);
    if (value != nullptr) std::memcpy(stored.data(), value, sizeof(T));
    slot[0] = value != nullptr ? 1 : 0;
    PrepareDataForIndex(field, value != nullptr ? stored.data() : nullptr, slot.data(), 0, 0,
                        descending, false);
    return slot;
}

// Lets callers pass plain values. A null key needs the pointer form with T spelled out, as in
// Key<std::int32_t>(fldInteger, nullptr), because nullptr gives nothing to deduce T from.
template <class T>
Bytes Key(std::uint8_t type, T value, bool descending = false) {
    return Key<T>(type, &value, descending);
}

TEST(KeyEncoding, HandComputedBytes) {
    struct Case {
        const char* name;
        Bytes key;
        Bytes expected;
    };
    // Signed integers flip the sign bit and go high byte first: -1 is FFFFFFFF and becomes 7F FF
    // FF FF, just below 0 at 80 00 00 00. Negative floats have all bits inverted, so -1.0
    // (BFF0...) becomes 40 0F FF..., while positive ones just set the sign bit. -0.0 gets the key
    // of +0.0, so the two are equal. Descending order inverts the whole slot, flag included, which
    // turns a null into all FF.
    const Case cases[] = {
        {"int -1", Key(fldInteger, std::int32_t{-1}), {1, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"int 0", Key(fldInteger, std::int32_t{0}), {1, 0x80, 0x00, 0x00, 0x00}},
        {"int 1", Key(fldInteger, std::int32_t{1}), {1, 0x80, 0x00, 0x00, 0x01}},
        {"date 738000", Key(fldDate, std::int32_t{738000}), {1, 0x80, 0x0B, 0x42, 0xD0}},
        {"smallint -2", Key(fldSmallInt, std::int16_t{-2}), {1, 0x7F, 0xFE}},
        {"word 0x1234", Key(fldWord, std::uint16_t{0x1234}), {1, 0x12, 0x34}},
        {"boolean true", Key(fldBoolean, std::uint16_t{1}), {1, 0x00, 0x01}},
        {"float -1.0", Key(fldFloat, -1.0), {1, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float +1.0", Key(fldFloat, 1.0), {1, 0xBF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"float -0.0", Key(fldFloat, -0.0), {1, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"bcd 151", Key(fldBCD, std::int64_t{151}), {1, 0x80, 0, 0, 0, 0, 0, 0, 0x97}},
        {"unsigned raw",
         Key(fldUnsignedInteger, std::uint32_t{0x01020304}),
         {1, 0x04, 0x03, 0x02, 0x01}},
        {"null int", Key<std::int32_t>(fldInteger, nullptr), {0, 0, 0, 0, 0}},
        {"null int desc",
         Key<std::int32_t>(fldInteger, nullptr, true),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int 1 desc", Key(fldInteger, std::int32_t{1}, true), {0xFE, 0x7F, 0xFF, 0xFF, 0xFE}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, c.expected) << c.name;
}

TEST(KeyEncoding, DescendingStringKeepsItsTerminatorPosition) {
    const TFieldDefinition field = Field(fldString, 3);
    Bytes stored = {'A', 'B', 0, 0};
    Bytes slot(5, 0);
    slot[0] = 1;
    PrepareDataForIndex(field, stored.data(), slot.data(), 0, 0, true, false);
    // Inversion runs up to and including the terminator, so 0 becomes FF, and the unused byte
    // behind it stays 0. That puts "ABC" before "AB" in descending order, since the inverted C
    // (BC) is below FF.
    EXPECT_EQ(slot, (Bytes{0xFE, 0xBE, 0xBD, 0xFF, 0x00}));
    // With a collation language nothing is inverted; the comparison reverses.
    Bytes plain(5, 0);
    plain[0] = 1;
    // 1031 is the language argument. The text has to stay readable for the collation, so the slot
    // is unchanged even though descending is set.
    PrepareDataForIndex(field, stored.data(), plain.data(), 0, 1031, true, false);
    EXPECT_EQ(plain, (Bytes{1, 'A', 'B', 0, 0}));
}

// Byte order of two keys, the shorter first on a common prefix.
int CompareBytes(const Bytes& a, const Bytes& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Encoded keys sorted as bytes must come out in value order, nulls first
// (last when descending).
template <class T>
void CheckOrder(std::uint8_t type, std::vector<T> values, bool descending) {
    std::vector<std::pair<Bytes, std::size_t>> keys;
    std::sort(values.begin(), values.end());
    if (descending) std::reverse(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); ++i)
        keys.emplace_back(Key(type, values[i], descending), i);
    const Bytes null = Key<T>(type, nullptr, descending);
    // Sorted through CompareBytes: the pairs' own order made GCC 12 at -O3
    // warn of an impossible memcmp bound (-Wstringop-overread).
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const int order = CompareBytes(a.first, b.first);
        // Equal values give equal keys, so ties fall back to the original position; without that,
        // duplicates could swap and fail the check below.
        return order != 0 ? order < 0 : a.second < b.second;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].second, i) << "type " << int(type) << (descending ? " desc" : "");
        // Equal neighbours must have identical keys, and different ones must compare strictly
        // less, so two distinct values that share one key are caught as well.
        if (i > 0 && values[i - 1] == values[i]) {
            EXPECT_EQ(keys[i - 1].first, keys[i].first);
        } else if (i > 0) {
            EXPECT_LT(
                CompareKeyBytes(keys[i - 1].first.data(), keys[i].first.data(), null.size(), false),
                0);
        }
        // A null ascending starts with 0 against the flag 1, and descending with FF against FE, so
        // the flag byte alone decides the order.
        EXPECT_EQ(descending ? keys[i].first < null : null < keys[i].first, true);
    }
}

TEST(KeyEncoding, ByteOrderEqualsValueOrderForEveryNumericType) {
    // A fixed seed draws the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20600);
    auto draw = [&](auto lo, auto hi, int n) {
        using T = decltype(lo);
        // Both ends of the range and zero are put in by hand, as random draws would rarely hit
        // them. For the word type the low end is zero too, which also supplies a pair of
        // duplicates.
        std::vector<T> values = {lo, hi, T{0}};
        std::uniform_int_distribution<std::int64_t> pick(lo, hi);
        for (int i = 0; i < n; ++i) values.push_back(static_cast<T>(pick(random)));
        return values;
    };
    std::vector<double> doubles = {-1e308,
                                   -1.0,
                                   -0.5,
                                   -1e-300,
                                   0.0,
                                   1e-300,
                                   0.5,
                                   1.0,
                                   1e308,
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::infinity()};
    // The fixed list covers tiny, huge and infinite values; the random ones fill the middle range
    // on both sides of zero.
    std::normal_distribution<double> normal(0.0, 1e6);
    for (int i = 0; i < 300; ++i) doubles.push_back(normal(random));
    for (bool descending : {false, true}) {
        CheckOrder(fldInteger,
                   draw(std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(), 300),
                   descending);
        CheckOrder(fldSmallInt, draw(std::int16_t{-32768}, std::int16_t{32767}, 300), descending);
        CheckOrder(fldWord, draw(std::uint16_t{0}, std::uint16_t{65535}, 300), descending);
        CheckOrder(fldBCD, draw(std::int64_t{-999999999999}, std::int64_t{999999999999}, 300),
                   descending);
        CheckOrder(fldFloat, doubles, descending);
        CheckOrder(fldTimeStamp, doubles, descending);
    }
}

// The exception to the rule above: unsigned integers and extended floats
// keep their raw little-endian bytes (stored files depend on them), so
// their byte order is not their value order.
TEST(KeyEncoding, UnsignedAndExtendedKeysKeepRawBytesWhoseOrderIsNotValueOrder) {
    const Bytes one = Key(fldUnsignedInteger, std::uint32_t{1});
    const Bytes big = Key(fldUnsignedInteger, std::uint32_t{256});
    EXPECT_EQ(one, (Bytes{1, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(big, (Bytes{1, 0x00, 0x01, 0x00, 0x00}));
    // Bytes are compared from the low end: 256 starts with 00 and 1 with 01, so the first value
    // byte decides.
    EXPECT_LT(big, one) << "256 sorts before 1 by bytes";

    const TFieldDefinition extended = Field(fldExtended);
    auto extendedKey = [&](long double value) {
        // An extended float takes 10 bytes: the 8-byte mantissa, low byte first, then two bytes of
        // exponent and sign.
        Bytes stored(10), slot(11, 0);
        PutExtended(stored.data(), value);
        slot[0] = 1;
        PrepareDataForIndex(extended, stored.data(), slot.data(), 0, 0, false, false);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), slot.begin() + 1)) << "raw bytes";
        return slot;
    };
    // 1.0: mantissa 0x8000000000000000, exponent 0x3FFF; -1.0 sets the sign.
    EXPECT_EQ(extendedKey(1.0L), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    // 2.0 has the top mantissa byte 80 and 1.5 has C0, and the mantissa comes before the exponent,
    // so 2.0 sorts first. In the next line the mantissas are equal and the last byte decides, 3F
    // against BF.
    EXPECT_LT(extendedKey(2.0L), extendedKey(1.5L)) << "2 sorts before 1.5 by bytes";
    EXPECT_LT(extendedKey(1.0L), extendedKey(-1.0L)) << "negative values sort last by bytes";
}

// The slot and the value bytes are sized by the stored storage size, the
// encoders by the type: a definition where the two disagree is refused
// before anything is read or written.
TEST(KeyEncoding, ADefinitionWhoseStorageSizeDisagreesIsRefusedUntouched) {
    struct Case {
        std::uint8_t type;
        std::uint8_t size;
        std::uint8_t storage;
    };
    // A string needs its size plus one, so size 10 calls for 11, and an integer calls for 4. In
    // the last case 255 + 1 is 256, which a single byte would hold as 0, so a check done in 8 bits
    // would wrongly find it in agreement.
    const Case cases[] = {{fldString, 10, 0},  {fldString, 10, 3}, {fldInteger, 0, 2},
                          {fldInteger, 0, 0},  {fldBCD, 0, 4},     {fldFloat, 0, 1},
                          {fldSmallInt, 0, 0}, {fldBytes, 8, 200}, {fldString, 255, 0}};
    for (const Case& c : cases) {
        TFieldDefinition field = Field(c.type, c.size);
        // Overwrites the storage size byte of the definition after UpdateFieldSize has set it,
        // which produces the disagreement.
        field.Bytes()[88] = c.storage;
        const Bytes value(8, 'x');  // no terminator anywhere
        // The slot is just as large as the false storage size allows and filled with a marker
        // byte, so even one byte written before the refusal shows up in the comparison below.
        Bytes slot(c.storage + 1u, 0xAA);
        for (bool descending : {false, true}) {
            EXPECT_EQ(veldor::test::EngineErrorOf([&] {
                          PrepareDataForIndex(field, value.data(), slot.data(), 0, 0, descending,
                                              false);
                      }),
                      8961)
                << int(c.type) << " storage " << int(c.storage);
            EXPECT_EQ(slot, Bytes(c.storage + 1u, 0xAA));
        }
    }
}

TEST(KeyCompare, CollatedFieldsAndRecordIdTail) {
    // Key: string(3) slot of 5 bytes, then a 4-byte record ID.
    const KeyField fields[] = {{fldString, 4, false}};
    auto reverseText =
        +[](const char* l, const char* r, std::uint32_t n, std::uint16_t, std::uint16_t) {
            return -std::memcmp(l, r, n);  // a collation that orders the other way
        };
    const KeyCollation collation{1031, 1, reverseText};
    // The layout is a flag byte, three characters with a terminator, and record ID 1 or 2 in
    // sign-flipped form, high byte first. The collation sees just the text; the flag and the tail
    // are compared as bytes.
    const Bytes a = {1, 'A', 0, 0, 0, 0x80, 0, 0, 1};
    const Bytes b = {1, 'B', 0, 0, 0, 0x80, 0, 0, 1};
    const Bytes a2 = {1, 'A', 0, 0, 0, 0x80, 0, 0, 2};
    // The reversing collation puts A after B. memcmp promises no more than a sign, so the exact 1
    // also shows that results are brought to -1, 0 or 1.
    EXPECT_EQ(CompareKeys(a.data(), b.data(), 9, fields, collation, false, false), 1);
    EXPECT_EQ(CompareKeys(a.data(), b.data(), 9, fields, collation, false, true), -1);
    EXPECT_EQ(CompareKeys(a.data(), b.data(), 9, fields, KeyCollation{}, false, false), -1);
    // The texts are equal, so the record IDs decide, 1 before 2, untouched by the reversing
    // collation. The descending flag in the next line turns that result round.
    EXPECT_EQ(CompareKeys(a.data(), a2.data(), 9, fields, collation, false, false), -1);
    EXPECT_EQ(CompareKeys(a.data(), a2.data(), 9, fields, collation, true, false), 1);
    // A length of 5 ends right before the record ID, so keys that differ in the tail alone count
    // as equal.
    EXPECT_EQ(CompareKeys(a.data(), a2.data(), 5, fields, collation, false, false),
              0);  // partial key
}

TEST(Scramble, TwiceRestoresAndMultiplesOf65536AreLeftAlone) {
    const ScrambleKeyPair pair = GetScrambleSettings().data;
    Bytes buffer(1000);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes plain = buffer;
    EncryptBuffer(buffer.data(), 1000, pair);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // The first key byte counts up and the second counts down, both wrapping at 256, and their
        // XOR is applied to the data. XOR with the same sequence undoes itself, so decrypting
        // needs no other steps.
        const auto sequence = static_cast<std::uint8_t>(static_cast<std::uint8_t>(pair.first + i) ^
                                                        static_cast<std::uint8_t>(pair.second - i));
        EXPECT_EQ(buffer[i], plain[i] ^ sequence) << i;
    }
    DecryptBuffer(buffer.data(), 1000, pair);
    EXPECT_EQ(buffer, plain);
    // 65536 and 3 * 65536 both have zero in their low 16 bits, and for such sizes the call leaves
    // the buffer unchanged.
    for (std::uint32_t size : {65536u, 196608u}) {
        Bytes big(size, 0x55);
        EncryptBuffer(big.data(), size, pair);
        EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](auto b) { return b == 0x55; })) << size;
    }
    // Known bytes with pair (1, 2): byte i ^= (1 + i) ^ (2 - i).
    Bytes zeros(3, 0);
    EncryptBuffer(zeros.data(), 3, 1, 2);
    // The three expected bytes all come out as 3: 1 ^ 2, 2 ^ 1 and 3 ^ 0.
    EXPECT_EQ(zeros, (Bytes{1 ^ 2, 2 ^ 1, 3 ^ 0}));
}

TEST(FieldDefinition, StorageSizeRule) {
    struct Case {
        std::uint8_t type;
        std::uint8_t size;
        std::uint8_t storage;
    };
    // A string adds one byte for its terminator, so 20 becomes 21. Fixed-width types ignore the
    // declared size, and byte types keep it. Type 20, given as a bare number, also keeps its
    // declared size.
    const Case cases[] = {
        {fldString, 20, 21},        {fldDate, 0, 4},      {fldBlob, 0, 8},       {fldBoolean, 0, 2},
        {fldSmallInt, 0, 2},        {fldInteger, 0, 4},   {fldFloat, 0, 8},      {fldBCD, 0, 8},
        {fldBytes, 16, 16},         {fldTime, 0, 4},      {fldTimeStamp, 0, 8},  {fldWord, 0, 2},
        {fldUnsignedInteger, 0, 4}, {fldExtended, 0, 10}, {fldVarBytes, 40, 40}, {20, 7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(Field(c.type, c.size).GetStorageSize(), c.storage) << int(c.type);
}

}  // namespace

namespace {

using veldor::engine::TableKeyCollation;
using veldor::engine::UpperKeyText;

TEST(KeyCollationTest, GermanKeysIgnoreAccentsAndCountCase) {
    // String(5) key slots under German (1031): flag byte, 6 bytes of text.
    const KeyField fields[] = {{fldString, 6, false}};
    const KeyCollation german = TableKeyCollation(1031, 0);
    // Text may be at most 5 characters, so that a zero byte remains as terminator in the 6-byte
    // text part.
    auto key = [](const char* text) {
        Bytes slot(7, 0);
        slot[0] = 1;
        std::memcpy(slot.data() + 1, text, std::strlen(text));
        return slot;
    };
    auto compare = [&](const char* a, const char* b) {
        const Bytes left = key(a), right = key(b);
        return CompareKeys(left.data(), right.data(), 7, fields, german, false, false);
    };
    // The texts use one byte per character, with C4 for the umlaut. A result of 0 means that an
    // index in this language treats the two words as the same key.
    EXPECT_EQ(compare("\xC4pfel", "Apfel"), 0);  // Ä against A: accents do not count
    EXPECT_NE(compare("apfel", "Apfel"), 0);     // case does
    EXPECT_EQ(compare("Birne", "\xC4pfel"), 1);  // B after Ä, unlike the bytes
    Bytes bytewise = key("Birne"), other = key("\xC4pfel");
    // The same two words compared as plain bytes give the opposite order, since B is 42 and the
    // umlaut C4.
    EXPECT_EQ(CompareKeyBytes(bytewise.data(), other.data(), 7, false), -1);

    // The literal is split after DF because e is a hex digit and would otherwise be read as part
    // of the escape. The array must be writable, as UpperKeyText changes the text in place.
    char text[] =
        "stra\xDF"
        "e";
    UpperKeyText(text, 1031, 0);
    EXPECT_STREQ(text,
                 "STRA\xDF"
                 "E");  // ß has no one-byte capital
}

}  // namespace
