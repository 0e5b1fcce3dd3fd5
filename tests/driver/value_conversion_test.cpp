// Column values into client buffers: a golden table of value kind x C type
// (bytes written, indicator, return code, SQLSTATE), NULLs, and reading a
// long value in pieces.
#include "driver/value_conversion.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::odbc;

namespace {

using Kind = TColumnValue::Kind;

// Runs ConvertColumnValue on prepared column values and checks the bytes in the client buffer, the
// indicator, the return code and the posted SQLSTATEs. A Recorder serves as the handle that
// collects the errors, and States turns them into one string to compare. The golden table makes
// single calls, each with a fresh TPieceState. The later tests reuse one TPieceState across calls,
// because it remembers how much of a value has been delivered: a further read continues from there
// or returns SQL_NO_DATA, so an unrelated read needs a new one.
class Recorder : public OdbcObject {
public:
    // Joins the states with single spaces in the order they were posted and gives an empty string
    // when there are none. An equality check therefore also catches an extra, missing or misplaced
    // diagnostic.
    std::string States() const {
        std::string states;
        for (const auto& e : errors) states += std::string(states.empty() ? "" : " ") + e->sqlState;
        return states;
    }
};

// Gives two lower-case digits a byte in memory order, so the integers expected in the table read
// little-endian: -5 as a 32-bit long is fbffffff.
std::string Hex(const void* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

TDateTimeParts Moment(int y, int mo, int d, int h, int mi, int s, int ms) {
    return {y, mo, d, h, mi, s, ms};
}

struct Case {
    const char* name;
    TColumnValue value;
    SQLSMALLINT cType;
    // Zero means the test's whole 64-byte buffer; any other value, -1 included, is passed on as it
    // is.
    SQLLEN bufferLength;
    std::string written;  // the buffer's first bytes in hex ("" when nothing is checked)
    // Size in bytes of the whole value without a terminator, even when it is cut: Smith into 4
    // bytes writes three letters but reports 5. Rows that expect SQL_ERROR do not have it
    // compared.
    SQLLEN indicator;
    SQLRETURN rc;
    const char* states;
};

// The 250 milliseconds come out as a fraction in nanoseconds: 250,000,000 is 0x0EE6B280, stored as
// 80b2e60e. Converting this moment to a date drops the time and expects the warning 01S07.
const TDateTimeParts kStamp = Moment(2001, 2, 1, 13, 43, 36, 250);

// Text rows give Hex one byte more than the visible characters so that the terminator is checked
// too, as in Hex("-42", 4). Numeric rows separate a lost fraction from a lost value: -2.75 to a
// long gives -2 with warning 01S07, while 2147483648 to a signed long is error 22003 yet fits the
// unsigned one.
std::vector<Case> GoldenCases() {
    const TColumnValue text = TColumnValue::OfText("Smith");
    // Three characters in five UTF-8 bytes, so the narrow row reports 5 and the wide row 6, two
    // bytes for each UTF-16 unit.
    const TColumnValue accented = TColumnValue::OfText("\xC3\xA9t\xC3\xA9");  // "été"
    return {
        // Text targets: canonical forms.
        {"int as char", TColumnValue::OfInteger(-42), SQL_C_CHAR, 10, Hex("-42", 4), 3, SQL_SUCCESS, ""},
        {"zero as char", TColumnValue::OfInteger(0), SQL_C_CHAR, 10, Hex("0", 2), 1, SQL_SUCCESS, ""},
        {"float as char", TColumnValue::OfFloat(0.5), SQL_C_CHAR, 10, Hex("0.5", 4), 3, SQL_SUCCESS, ""},
        {"decimal as char", TColumnValue::OfDecimal("-12.50"), SQL_C_CHAR, 10, Hex("-12.50", 7), 6, SQL_SUCCESS, ""},
        {"true as char", TColumnValue::OfBoolean(true), SQL_C_CHAR, 10, Hex("1", 2), 1, SQL_SUCCESS, ""},
        {"date as char", TColumnValue::OfMoment(Kind::Date, Moment(2024, 1, 31, 0, 0, 0, 0)), SQL_C_CHAR, 20, Hex("2024-01-31", 11), 10, SQL_SUCCESS, ""},
        {"time as char", TColumnValue::OfMoment(Kind::Time, Moment(0, 0, 0, 9, 5, 7, 0)), SQL_C_CHAR, 20, Hex("09:05:07", 9), 8, SQL_SUCCESS, ""},
        {"stamp as char", TColumnValue::OfMoment(Kind::Timestamp, kStamp), SQL_C_CHAR, 30, Hex("2001-02-01 13:43:36.250", 24), 23, SQL_SUCCESS, ""},
        {"bytes as char", TColumnValue::OfBytes(std::string("\x0A\xFF", 2)), SQL_C_CHAR, 10, Hex("0AFF", 5), 4, SQL_SUCCESS, ""},
        {"text cut", text, SQL_C_CHAR, 4, Hex("Smi", 4), 5, SQL_SUCCESS_WITH_INFO, "01004"},
        {"utf8 not split", accented, SQL_C_CHAR, 3, Hex("\xC3\xA9", 3), 5, SQL_SUCCESS_WITH_INFO, "01004"},
        {"text wide", accented, SQL_C_WCHAR, 10, Hex(u"\u00E9t\u00E9", 8), 6, SQL_SUCCESS, ""},
        {"text as binary", text, SQL_C_BINARY, 3, Hex("Smi", 3), 5, SQL_SUCCESS_WITH_INFO, "01004"},
        {"bytes as binary", TColumnValue::OfBytes(std::string("\x00\x01", 2)), SQL_C_BINARY, 8, "0001", 2, SQL_SUCCESS, ""},
        {"int as binary", TColumnValue::OfInteger(1), SQL_C_BINARY, 8, "", 0, SQL_ERROR, "07006"},
        {"negative buffer", text, SQL_C_CHAR, -1, "", 0, SQL_ERROR, "HY090"},
        // Integers: every width, range and fraction.
        {"slong", TColumnValue::OfInteger(-5), SQL_C_SLONG, 0, "fbffffff", 4, SQL_SUCCESS, ""},
        {"ulong from 2^31", TColumnValue::OfInteger(2147483648LL), SQL_C_ULONG, 0, "00000080", 4, SQL_SUCCESS, ""},
        {"slong overflow", TColumnValue::OfInteger(2147483648LL), SQL_C_SLONG, 0, "", 0, SQL_ERROR, "22003"},
        {"ushort negative", TColumnValue::OfInteger(-1), SQL_C_USHORT, 0, "", 0, SQL_ERROR, "22003"},
        {"sshort", TColumnValue::OfInteger(-32768), SQL_C_SSHORT, 0, "0080", 2, SQL_SUCCESS, ""},
        {"stinyint overflow", TColumnValue::OfInteger(128), SQL_C_STINYINT, 0, "", 0, SQL_ERROR, "22003"},
        {"utinyint", TColumnValue::OfInteger(255), SQL_C_UTINYINT, 0, "ff", 1, SQL_SUCCESS, ""},
        {"sbigint", TColumnValue::OfInteger(-2), SQL_C_SBIGINT, 0, "feffffffffffffff", 8, SQL_SUCCESS, ""},
        {"ubigint negative", TColumnValue::OfInteger(-2), SQL_C_UBIGINT, 0, "", 0, SQL_ERROR, "22003"},
        {"float to long", TColumnValue::OfFloat(-2.75), SQL_C_SLONG, 0, "feffffff", 4, SQL_SUCCESS_WITH_INFO, "01S07"},
        {"decimal to long", TColumnValue::OfDecimal("12.50"), SQL_C_SLONG, 0, "0c000000", 4, SQL_SUCCESS_WITH_INFO, "01S07"},
        {"text to long", TColumnValue::OfText(" 17 "), SQL_C_SLONG, 0, "11000000", 4, SQL_SUCCESS, ""},
        {"bad text to long", TColumnValue::OfText("12x"), SQL_C_SLONG, 0, "", 0, SQL_ERROR, "22018"},
        {"date to long", TColumnValue::OfMoment(Kind::Date, kStamp), SQL_C_SLONG, 0, "", 0, SQL_ERROR, "07006"},
        {"bit", TColumnValue::OfBoolean(true), SQL_C_BIT, 0, "01", 1, SQL_SUCCESS, ""},
        {"bit from 2", TColumnValue::OfInteger(2), SQL_C_BIT, 0, "", 0, SQL_ERROR, "22003"},
        // Reals and NUMERIC.
        {"double", TColumnValue::OfFloat(1.5), SQL_C_DOUBLE, 0, "000000000000f83f", 8, SQL_SUCCESS, ""},
        {"decimal to double", TColumnValue::OfDecimal("-0.25"), SQL_C_DOUBLE, 0, "000000000000d0bf", 8, SQL_SUCCESS, ""},
        {"float overflow", TColumnValue::OfFloat(1e300), SQL_C_FLOAT, 0, "", 0, SQL_ERROR, "22003"},
        // precision 4, scale 2, positive, 1250 = 0x04E2
        {"numeric", TColumnValue::OfDecimal("12.50"), SQL_C_NUMERIC, 0, "040201e204", 19, SQL_SUCCESS, ""},
        // Dates and times, both code sets.
        {"stamp", TColumnValue::OfMoment(Kind::Timestamp, kStamp), SQL_C_TYPE_TIMESTAMP, 0,
         "d10702000100" "0d002b002400" "80b2e60e", 16, SQL_SUCCESS, ""},
        {"date odbc2", TColumnValue::OfMoment(Kind::Date, kStamp), SQL_C_DATE, 0, "d10702000100", 6, SQL_SUCCESS, ""},
        {"stamp to date", TColumnValue::OfMoment(Kind::Timestamp, kStamp), SQL_C_TYPE_DATE, 0, "d10702000100", 6, SQL_SUCCESS_WITH_INFO, "01S07"},
        {"date to time", TColumnValue::OfMoment(Kind::Date, kStamp), SQL_C_TYPE_TIME, 0, "", 0, SQL_ERROR, "07006"},
        {"iso text to date", TColumnValue::OfText("2024-02-29"), SQL_C_TYPE_DATE, 0, "e80702001d00", 6, SQL_SUCCESS, ""},
        {"bad date text", TColumnValue::OfText("2023-02-29"), SQL_C_TYPE_DATE, 0, "", 0, SQL_ERROR, "22018"},
        {"int to date", TColumnValue::OfInteger(3), SQL_C_TYPE_DATE, 0, "", 0, SQL_ERROR, "07006"},
        {"unknown c type", TColumnValue::OfInteger(3), 1234, 0, "", 0, SQL_ERROR, "HY003"},
    };
}

TEST(ValueConversion, GoldenTableOfKindsAndCTypes) {
    for (const Case& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        Recorder handle;
        unsigned char buffer[64];
        // Bytes left unwritten read as ee, so a missing terminator or a short write shows up in
        // the comparison below.
        std::memset(buffer, 0xEE, sizeof buffer);
        SQLLEN indicator = -999;
        TPieceState piece;
        const SQLLEN length = c.bufferLength == 0 ? SQLLEN{sizeof buffer} : c.bufferLength;
        const TTarget target{c.cType, buffer, c.bufferLength == 0 ? length : c.bufferLength, &indicator};
        EXPECT_EQ(ConvertColumnValue(handle, c.value, target, piece), c.rc);
        EXPECT_EQ(handle.States(), c.states);
        // After an error the buffer and indicator are not examined; return code and state are the
        // whole expectation.
        if (c.rc == SQL_ERROR) continue;
        EXPECT_EQ(indicator, c.indicator);
        // Two hex digits make a byte, so only the leading bytes that a row spells out are
        // compared: the NUMERIC row checks 5 of its 19.
        EXPECT_EQ(Hex(buffer, c.written.size() / 2), c.written);
    }
}

TEST(ValueConversion, NullNeedsAnIndicator) {
    Recorder handle;
    SQLINTEGER value = 7;
    SQLLEN indicator = 0;
    TPieceState piece;
    EXPECT_EQ(ConvertColumnValue(handle, TColumnValue::Null(), {SQL_C_SLONG, &value, 0, &indicator},
                                 piece),
              SQL_SUCCESS);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    // A NULL leaves the client's variable alone; only the indicator reports it.
    EXPECT_EQ(value, 7);
    TPieceState again;
    // Without an indicator there is nowhere to report the NULL, so the call fails even though the
    // buffer is usable.
    EXPECT_EQ(ConvertColumnValue(handle, TColumnValue::Null(), {SQL_C_CHAR, &value, 4, nullptr},
                                 again),
              SQL_ERROR);
    EXPECT_EQ(handle.States(), "22002");
}

// A 2,500-byte memo through a 1,000-byte buffer: pieces of 999, 999 and 502
// bytes, indicators of what was left before each, then SQL_NO_DATA.
TEST(ValueConversion, LongValuesComeInPiecesThenNoData) {
    std::string memo(2500, 'a');
    // A running alphabet instead of one letter: 999 is not a multiple of 26, so a piece repeated
    // or skipped changes the text joined below.
    for (std::size_t i = 0; i < memo.size(); ++i) memo[i] = static_cast<char>('a' + i % 26);
    const TColumnValue value = TColumnValue::OfText(memo);
    Recorder handle;
    TPieceState piece;
    std::vector<char> buffer(1000);
    SQLLEN indicator = 0;
    const TTarget target{SQL_C_CHAR, buffer.data(), 1000, &indicator};
    std::string read;
    // Each cut piece gives up one byte of the buffer to the terminator: 2500 - 999 = 1501, then
    // 1501 - 999 = 502, which fits whole and returns plain SQL_SUCCESS.
    const struct { SQLRETURN rc; SQLLEN indicator; std::size_t got; } steps[] = {
        {SQL_SUCCESS_WITH_INFO, 2500, 999}, {SQL_SUCCESS_WITH_INFO, 1501, 999}, {SQL_SUCCESS, 502, 502}};
    for (const auto& step : steps) {
        EXPECT_EQ(ConvertColumnValue(handle, value, target, piece), step.rc);
        EXPECT_EQ(indicator, step.indicator);
        EXPECT_EQ(std::strlen(buffer.data()), step.got);
        read += buffer.data();
    }
    EXPECT_EQ(read, memo);
    EXPECT_EQ(ConvertColumnValue(handle, value, target, piece), SQL_NO_DATA);
    // One 01004 for each cut piece; the last piece and the SQL_NO_DATA call post nothing.
    EXPECT_EQ(handle.States(), "01004 01004");
}

TEST(ValueConversion, WideAndBinaryPiecesKeepTheirUnits) {
    Recorder handle;
    // U+1F600 is a surrogate pair: never split between two pieces.
    const TColumnValue wide = TColumnValue::OfText("a\xF0\x9F\x98\x80");
    TPieceState piece;
    char16_t buffer[8] = {};
    SQLLEN indicator = 0;
    // The length 6 is in bytes: three UTF-16 units, one of them kept for the terminator. The
    // letter and the first half of the pair would fill the other two, but only the letter is
    // delivered.
    EXPECT_EQ(ConvertColumnValue(handle, wide, {SQL_C_WCHAR, buffer, 6, &indicator}, piece),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(indicator, 6);
    EXPECT_EQ(buffer[0], u'a');
    EXPECT_EQ(buffer[1], u'\0');
    EXPECT_EQ(ConvertColumnValue(handle, wide, {SQL_C_WCHAR, buffer, 6, &indicator}, piece),
              SQL_SUCCESS);
    EXPECT_EQ(indicator, 4);
    EXPECT_EQ(buffer[0], 0xD83D);
    EXPECT_EQ(buffer[1], 0xDE00);

    const TColumnValue bytes = TColumnValue::OfBytes("abcdef");
    TPieceState binary;
    char out[4] = {};
    // Binary data has no terminator, so all four bytes carry data and 6 - 4 = 2 remain for the
    // next call.
    EXPECT_EQ(ConvertColumnValue(handle, bytes, {SQL_C_BINARY, out, 4, &indicator}, binary),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(indicator, 6);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(ConvertColumnValue(handle, bytes, {SQL_C_BINARY, out, 4, &indicator}, binary),
              SQL_SUCCESS);
    EXPECT_EQ(indicator, 2);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(ConvertColumnValue(handle, bytes, {SQL_C_BINARY, out, 4, &indicator}, binary),
              SQL_NO_DATA);
}

TEST(ValueConversion, AFixedValueIsReadOncePerRow) {
    Recorder handle;
    SQLINTEGER value = 0;
    TPieceState piece;
    const TTarget target{SQL_C_SLONG, &value, 0, nullptr};
    EXPECT_EQ(ConvertColumnValue(handle, TColumnValue::OfInteger(9), target, piece), SQL_SUCCESS);
    EXPECT_EQ(value, 9);
    // The value is a new object with the same number, so what ends the read is the piece state and
    // not the value.
    EXPECT_EQ(ConvertColumnValue(handle, TColumnValue::OfInteger(9), target, piece), SQL_NO_DATA);
}

}  // namespace
