// Value conversion between field types, against hand-computed bytes.
#include "engine/expr/exp_convert.h"
#include "tests/expr/exp_fake_record.h"

#include <array>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::exptest;

namespace {

using Buffer = std::array<std::uint8_t, 32>;

// Checks the packed decimal form and ConvertExpression against values worked out by hand.
// ConvertExpression takes type, size and decimals of the source, then those of the target, and
// works in place: one buffer holds the source before the call and the result after it. That is why
// the buffer is refilled or cleared after each successful conversion. Type pairs it does not
// support and values that do not fit return false.
class ValueConversion : public AnsiSettings {};

Buffer Text(const char* text) {
    Buffer b{};
    std::memcpy(b.data(), text, std::strlen(text) + 1);
    return b;
}

TEST_F(ValueConversion, BcdPacking) {
    // sign * (|v| * 10^(d+1) + d): 1.5 with one decimal is 151.
    EXPECT_EQ(PackCurrency(15000, 1), 151);
    EXPECT_EQ(PackCurrency(-15000, 1), -151);
    EXPECT_EQ(PackCurrency(123456, 2), 12352);  // 12.3456 rounds to 12.35
    // The last digit is the number of decimals: 12342 is 1234 with 2 of them, or 12.34, and the
    // currency form counts ten-thousandths, which makes 123400.
    EXPECT_EQ(UnpackToCurrency(12342), 123400);
    EXPECT_EQ(UnpackToCurrency(-151), -15000);
}

TEST_F(ValueConversion, FromText) {
    Buffer b = Text("-12");
    // String sizes include the terminator, hence 4 for three characters.
    ASSERT_TRUE(ConvertExpression(ft::kString, 4, 0, ft::kSmallInt, 2, 0, b.data()));
    EXPECT_EQ(b[0], 0xF4);
    EXPECT_EQ(b[1], 0xFF);

    b = Text("12.5");
    ASSERT_TRUE(ConvertExpression(ft::kString, 5, 0, ft::kBcd, 8, 2, b.data()));
    EXPECT_EQ(ReadInt64(b.data()), 12502);

    b = Text("fAlSe");
    ASSERT_TRUE(ConvertExpression(ft::kString, 6, 0, ft::kBoolean, 2, 0, b.data()));
    EXPECT_EQ(ReadUInt16(b.data()), 0);

    b = Text("2020-03-01");
    ASSERT_TRUE(ConvertExpression(ft::kString, 11, 0, ft::kDate, 4, 0, b.data()));
    // Dates count days with 0001-01-01 as day 1.
    EXPECT_EQ(ReadInt32(b.data()), 737485);

    b = Text("70000");
    EXPECT_FALSE(ConvertExpression(ft::kString, 6, 0, ft::kSmallInt, 2, 0, b.data()));
    // A failed conversion must leave zero here, not the first characters of the text.
    EXPECT_EQ(ReadInt16(b.data()), 0);
    b = Text("x");
    EXPECT_FALSE(ConvertExpression(ft::kString, 2, 0, ft::kFloat, 8, 0, b.data()));
}

TEST_F(ValueConversion, BetweenValueTypes) {
    Buffer b{};
    WriteInt16(b.data(), -5);
    ASSERT_TRUE(ConvertExpression(ft::kSmallInt, 2, 0, ft::kString, 10, 0, b.data()));
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "-5");

    b = {};
    WriteDouble(b.data(), -2.7);
    ASSERT_TRUE(ConvertExpression(ft::kFloat, 8, 0, ft::kInteger, 4, 0, b.data()));
    EXPECT_EQ(ReadInt32(b.data()), -2);

    b = {};
    WriteDouble(b.data(), 1.255);
    ASSERT_TRUE(ConvertExpression(ft::kFloat, 8, 0, ft::kBcd, 8, 1, b.data()));
    EXPECT_EQ(ReadInt64(b.data()), 131);  // 1.3

    b = {};
    WriteInt32(b.data(), 70000);
    // Out of the word's range: no wrapped value, the conversion fails.
    EXPECT_FALSE(ConvertExpression(ft::kInteger, 4, 0, ft::kWord, 2, 0, b.data()));
    // Wrapping would have left 70000 - 65536 = 4464.
    EXPECT_EQ(ReadUInt16(b.data()), 0);

    b = {};
    WriteInt32(b.data(), Ms(1, 0, 0));
    ASSERT_TRUE(ConvertExpression(ft::kTime, 4, 0, ft::kTimestamp, 8, 0, b.data()));
    // A timestamp is milliseconds on the same day count as dates, and a bare time is put on day
    // 693594, which is 1899-12-30.
    EXPECT_DOUBLE_EQ(ReadDouble(b.data()), 693594.0 * 86400000 + 3600000);

    b = {};
    WriteDouble(b.data(), 737485.0 * 86400000 + Ms(10, 30, 15));
    ASSERT_TRUE(ConvertExpression(ft::kTimestamp, 8, 0, ft::kString, 20, 0, b.data()));
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "2020-03-01 10:30:15");

    b = {};
    WriteUInt16(b.data(), 1);
    ASSERT_TRUE(ConvertExpression(ft::kBoolean, 2, 0, ft::kString, 6, 0, b.data()));
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "True");

    b = {0x41, 0x42, 0x43, 0x44};
    // The target size of 3 leaves room for two characters and the terminator.
    ASSERT_TRUE(ConvertExpression(ft::kBytes, 4, 0, ft::kString, 3, 0, b.data()));
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "AB");

    b = {};
    EXPECT_FALSE(ConvertExpression(ft::kBlob, 8, 0, ft::kString, 8, 0, b.data()));
    EXPECT_FALSE(ConvertExpression(ft::kDate, 4, 0, ft::kInteger, 4, 0, b.data()));
}

}  // namespace
