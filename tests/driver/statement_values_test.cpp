// Values through the Driver Manager: every field type read as the C types
// clients use (value, indicator, return code, SQLSTATE), NULLs, long values
// in pieces, bound columns and text of a Windows-1251 table.
#include "tests/driver/statement_fixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace veldor::test;

namespace {

// What a C type's buffer holds, as text.
std::string Shown(SQLSMALLINT cType, const unsigned char* buffer, SQLLEN indicator) {
    // This comes before the switch because a NULL has only an indicator; the buffer holds no value
    // to show.
    if (indicator == SQL_NULL_DATA) return "NULL";
    char out[64] = {};
    switch (cType) {
    case SQL_C_CHAR: return reinterpret_cast<const char*>(buffer);
    case SQL_C_WCHAR: {
        std::string text;
        // Units outside ASCII show as a question mark, so this form suits only plain text.
        for (const auto* unit = reinterpret_cast<const SQLWCHAR*>(buffer); *unit != 0; ++unit)
            text += *unit < 0x80 ? static_cast<char>(*unit) : '?';
        return text;
    }
    case SQL_C_SLONG: return std::to_string(*reinterpret_cast<const SQLINTEGER*>(buffer));
    case SQL_C_SSHORT: return std::to_string(*reinterpret_cast<const SQLSMALLINT*>(buffer));
    case SQL_C_STINYINT: return std::to_string(*reinterpret_cast<const SQLSCHAR*>(buffer));
    case SQL_C_SBIGINT: return std::to_string(*reinterpret_cast<const SQLBIGINT*>(buffer));
    case SQL_C_BIT: return std::to_string(buffer[0]);
    case SQL_C_DOUBLE:
        // The %g format drops trailing zeros, so a double of 42 shows as "42" and -12.5 as
        // "-12.5".
        std::snprintf(out, sizeof out, "%g", *reinterpret_cast<const double*>(buffer));
        return out;
    case SQL_C_TYPE_DATE: {
        const auto* d = reinterpret_cast<const SQL_DATE_STRUCT*>(buffer);
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", d->year, d->month, d->day);
        return out;
    }
    case SQL_C_TYPE_TIME: {
        const auto* t = reinterpret_cast<const SQL_TIME_STRUCT*>(buffer);
        std::snprintf(out, sizeof out, "%02d:%02d:%02d", t->hour, t->minute, t->second);
        return out;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const auto* t = reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(buffer);
        // The fraction is in billionths of a second: 250 milliseconds show as .250000000.
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%09u", t->year, t->month,
                      t->day, t->hour, t->minute, t->second, static_cast<unsigned>(t->fraction));
        return out;
    }
    case SQL_C_NUMERIC: {
        const auto* n = reinterpret_cast<const SQL_NUMERIC_STRUCT*>(buffer);
        // The number is stored with its lowest byte first, and two bytes are enough here: -12.50
        // with scale 2 is 1250, that is 226 + 256 * 4. A sign of 0 means negative.
        std::snprintf(out, sizeof out, "p%d s%d %c %u", n->precision, n->scale,
                      n->sign ? '+' : '-', n->val[0] + 256u * n->val[1]);
        return out;
    }
    case SQL_C_BINARY: {
        std::string hex;
        // Binary data has no terminator, so the indicator gives the length. The limit of 16 bounds
        // the output, not the value.
        for (SQLLEN i = 0; i < indicator && i < 16; ++i) {
            std::snprintf(out, sizeof out, "%02X", buffer[i]);
            hex += out;
        }
        return hex;
    }
    default: return "?";
    }
}

// One SQLGetData call on row 1 and all it should give back. For SQL_ERROR only the return code and
// the state are compared, so the value and indicator of such cases mean nothing.
struct ValueCase {
    SQLUSMALLINT column;  // of ALLTYPES: S SI I W B F D DT T TS M BY U BL
    SQLSMALLINT cType;
    // This matters for text and binary targets, where it decides on truncation: with 4 bytes
    // "Smith" becomes "Smi" and a terminator. Types of fixed size ignore it.
    SQLLEN bufferLength;
    const char* value;   // as Shown prints it; "" when not checked
    // The length of the whole value in bytes, not of what fitted: 5 for the shortened "Smi", and
    // 10 for "Smith" in two-byte units.
    SQLLEN indicator;
    SQLRETURN rc;
    const char* state;   // "" for none
};

// The numbers follow the field order of ALLTYPES and start at 1 as in ODBC, so M is 11 and BL is
// 14. They hold only for SELECT *.
enum Col : SQLUSMALLINT { S = 1, SI, I, W, B, F, D, DT, T, TS, M, BY, U, BL };

// Row 1 of ALLTYPES.
const ValueCase kValues[] = {
    {S, SQL_C_CHAR, 50, "Smith", 5, SQL_SUCCESS, ""},
    {S, SQL_C_CHAR, 4, "Smi", 5, SQL_SUCCESS_WITH_INFO, "01004"},
    {S, SQL_C_WCHAR, 50, "Smith", 10, SQL_SUCCESS, ""},
    {S, SQL_C_SLONG, 4, "", 0, SQL_ERROR, "22018"},
    {SI, SQL_C_SSHORT, 2, "-7", 2, SQL_SUCCESS, ""},
    {SI, SQL_C_CHAR, 10, "-7", 2, SQL_SUCCESS, ""},
    {SI, SQL_C_ULONG, 4, "", 0, SQL_ERROR, "22003"},
    {I, SQL_C_SLONG, 4, "42", 4, SQL_SUCCESS, ""},
    {I, SQL_C_STINYINT, 1, "42", 1, SQL_SUCCESS, ""},
    {I, SQL_C_SBIGINT, 8, "42", 8, SQL_SUCCESS, ""},
    {I, SQL_C_DOUBLE, 8, "42", 8, SQL_SUCCESS, ""},
    {W, SQL_C_SLONG, 4, "65535", 4, SQL_SUCCESS, ""},
    {W, SQL_C_SSHORT, 2, "", 0, SQL_ERROR, "22003"},
    {B, SQL_C_BIT, 1, "1", 1, SQL_SUCCESS, ""},
    {B, SQL_C_CHAR, 10, "1", 1, SQL_SUCCESS, ""},
    {B, SQL_C_TYPE_DATE, 6, "", 0, SQL_ERROR, "07006"},
    {F, SQL_C_DOUBLE, 8, "2.5", 8, SQL_SUCCESS, ""},
    {F, SQL_C_CHAR, 10, "2.5", 3, SQL_SUCCESS, ""},
    {F, SQL_C_SLONG, 4, "2", 4, SQL_SUCCESS_WITH_INFO, "01S07"},
    {D, SQL_C_CHAR, 10, "-12.50", 6, SQL_SUCCESS, ""},
    {D, SQL_C_DOUBLE, 8, "-12.5", 8, SQL_SUCCESS, ""},
    {D, SQL_C_NUMERIC, 19, "p4 s2 - 1250", 19, SQL_SUCCESS, ""},
    {DT, SQL_C_TYPE_DATE, 6, "2001-02-01", 6, SQL_SUCCESS, ""},
    {DT, SQL_C_CHAR, 20, "2001-02-01", 10, SQL_SUCCESS, ""},
    {DT, SQL_C_TYPE_TIMESTAMP, 16, "2001-02-01 00:00:00.000000000", 16, SQL_SUCCESS, ""},
    {T, SQL_C_TYPE_TIME, 6, "13:43:36", 6, SQL_SUCCESS_WITH_INFO, "01S07"},
    {T, SQL_C_CHAR, 20, "13:43:36.250", 12, SQL_SUCCESS, ""},
    {TS, SQL_C_TYPE_TIMESTAMP, 16, "2001-02-01 13:43:36.250000000", 16, SQL_SUCCESS, ""},
    {TS, SQL_C_CHAR, 30, "2001-02-01 13:43:36.250", 23, SQL_SUCCESS, ""},
    {TS, SQL_C_TYPE_DATE, 6, "2001-02-01", 6, SQL_SUCCESS_WITH_INFO, "01S07"},
    {BY, SQL_C_BINARY, 10, "DEADBEEF", 4, SQL_SUCCESS, ""},
    {BY, SQL_C_CHAR, 10, "DEADBEEF", 8, SQL_SUCCESS, ""},
    {U, SQL_C_SBIGINT, 8, "4000000000", 8, SQL_SUCCESS, ""},
    {U, SQL_C_SLONG, 4, "", 0, SQL_ERROR, "22003"},
    {BL, SQL_C_BINARY, 10, "000102", 3, SQL_SUCCESS, ""},
};

class StatementValues : public StatementTest {
protected:
    // Leaves the cursor on row 1. A failed assertion ends only this helper, not the test that
    // called it.
    void SelectAll() {
        ASSERT_EQ(Exec("SELECT * FROM ALLTYPES"), SQL_SUCCESS) << Diagnostic();
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << Diagnostic();
    }
};

TEST_F(StatementValues, EveryFieldTypeAsTheCTypesClientsUse) {
    SelectAll();
    for (const ValueCase& c : kValues) {
        // The column and the C type number name the failing case, since the table has no names.
        SCOPED_TRACE("column " + std::to_string(c.column) + " as C type " + std::to_string(c.cType));
        // Each case reads the row afresh.
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1), SQL_SUCCESS) << Diagnostic();
        unsigned char buffer[64] = {};
        // An unlikely start value, so that an indicator the driver never wrote fails the
        // comparison.
        SQLLEN indicator = -12345;
        const SQLRETURN rc = SQLGetData(stmt, c.column, c.cType, buffer, c.bufferLength, &indicator);
        EXPECT_EQ(rc, c.rc) << Diagnostic();
        // The state is read only when the call was not a plain success, and before any other call
        // on the statement can replace the record.
        EXPECT_EQ(std::string(c.state), rc == SQL_SUCCESS ? "" : State());
        // After an error the buffer and the indicator hold nothing to compare.
        if (rc == SQL_ERROR) continue;
        EXPECT_EQ(indicator, c.indicator);
        if (*c.value != 0) {
            EXPECT_EQ(Shown(c.cType, buffer, indicator), c.value);
        }
    }
}

TEST_F(StatementValues, NullsGiveNullDataAndNeedAnIndicator) {
    ASSERT_EQ(Exec("SELECT * FROM ALLTYPES"), SQL_SUCCESS) << Diagnostic();
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS) << Diagnostic();
    // The loop relies on Col running without gaps from S to BL.
    for (SQLUSMALLINT column = S; column <= BL; ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        unsigned char buffer[64] = {};
        SQLLEN indicator = 0;
        // Character data is a valid target for each field type here, so one C type serves for the
        // whole row, blobs included.
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
        EXPECT_EQ(indicator, SQL_NULL_DATA);
        // Once read, a value is done until the next fetch.
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_NO_DATA);
        // Going to the same row again makes its values readable once more.
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS) << Diagnostic();
        // Without an indicator there is nowhere to report the NULL, so the read fails and does not
        // pass for a 0.
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_SLONG, buffer, 4, nullptr), SQL_ERROR);
        EXPECT_EQ(State(), "22002");
    }
}

TEST_F(StatementValues, LongValuesInPiecesThenNoData) {
    SelectAll();
    // Of the 1,000 bytes one goes to the terminator, so a full piece carries 999.
    std::vector<char> buffer(1000);
    struct Piece {
        SQLRETURN rc;
        SQLLEN indicator;
        std::size_t bytes;
    };
    // The indicator tells what was left before the call: 2500, then 2500 - 999 = 1501, then 1501 -
    // 999 = 502. The last piece fits, so it is a plain success.
    const Piece pieces[] = {{SQL_SUCCESS_WITH_INFO, 2500, 999},
                            {SQL_SUCCESS_WITH_INFO, 1501, 999},
                            {SQL_SUCCESS, 502, 502}};
    std::string read;
    for (const Piece& piece : pieces) {
        SQLLEN indicator = 0;
        EXPECT_EQ(SQLGetData(stmt, M, SQL_C_CHAR, buffer.data(), 1000, &indicator), piece.rc);
        EXPECT_EQ(State(), piece.rc == SQL_SUCCESS ? "none" : "01004");
        EXPECT_EQ(indicator, piece.indicator);
        EXPECT_EQ(std::strlen(buffer.data()), piece.bytes);
        // Appending stops at the terminator, which works because the memo has no zero bytes.
        read += buffer.data();
    }
    EXPECT_EQ(read, LongMemo());
    SQLLEN indicator = 0;
    // One more read after the last piece ends the sequence with SQL_NO_DATA and not with an empty
    // piece.
    EXPECT_EQ(SQLGetData(stmt, M, SQL_C_CHAR, buffer.data(), 1000, &indicator), SQL_NO_DATA);
}

TEST_F(StatementValues, BoundColumnsReportTruncationAndNulls) {
    // Room for three letters and the terminator, so that "Smith" is cut.
    char name[4] = {};
    SQLLEN nameIndicator = 0;
    SQLINTEGER number = 0;
    SQLLEN numberIndicator = 0;
    // Binding comes before the statement runs. The driver keeps these addresses and writes to them
    // at each fetch, so the variables must outlive the last one.
    ASSERT_EQ(SQLBindCol(stmt, S, SQL_C_CHAR, name, sizeof name, &nameIndicator), SQL_SUCCESS);
    // The length can be 0 because the C type fixes the size.
    ASSERT_EQ(SQLBindCol(stmt, I, SQL_C_SLONG, &number, 0, &numberIndicator), SQL_SUCCESS);
    ASSERT_EQ(Exec("SELECT * FROM ALLTYPES"), SQL_SUCCESS) << Diagnostic();
    // A column cut short turns the whole fetch into a success with a warning, yet the other bound
    // column is still delivered.
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(), "01004");
    EXPECT_EQ(std::string(name), "Smi");
    EXPECT_EQ(nameIndicator, 5);
    EXPECT_EQ(number, 42);
    // Row 2 is all NULL, so only the indicators are compared; the variables are not checked for a
    // value.
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << Diagnostic();
    EXPECT_EQ(nameIndicator, SQL_NULL_DATA);
    EXPECT_EQ(numberIndicator, SQL_NULL_DATA);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(StatementValues, TextOfAWindows1251TableReachesClientsAsUtf8AndUtf16) {
    ASSERT_EQ(Exec("SELECT Name FROM PEOPLE_RU"), SQL_SUCCESS) << Diagnostic();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char utf8[32] = {};
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, utf8, sizeof utf8, &indicator), SQL_SUCCESS);
    EXPECT_EQ(std::string(utf8), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");  // Иван
    // Four letters of one byte each in the table become two bytes each in UTF-8. The UTF-16 length
    // further down is 8 as well, as it counts bytes and not units.
    EXPECT_EQ(indicator, 8);
    // The value has been read once, so the row is fetched again before it is read as another type.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    SQLWCHAR utf16[16] = {};
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, utf16, sizeof utf16, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, 8);
    // The first and last letters of the name as UTF-16 units, which shows that the text was
    // decoded as Windows-1251 and not as Windows-1252.
    EXPECT_EQ(utf16[0], 0x0418);
    EXPECT_EQ(utf16[3], 0x043D);
}

}  // namespace
