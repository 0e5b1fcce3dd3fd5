// The type map against the list every descriptor and catalog answer follows.
#include "driver/type_map.h"

#include "engine/storage/field_types.h"

#include <string>

#include <gtest/gtest.h>

using namespace veldor::odbc;
namespace ve = veldor::engine;

namespace {

// Checks that MapFieldType turns an engine field description into the SQL type, C type, sizes and
// name that an ODBC client sees. Each kCases row pairs one field with the answers for both ODBC
// versions, and the first test maps that field twice and compares. Of the values in a row only the
// SQL type and the C type may differ by version. The other two tests call the map directly for
// what the table leaves out, such as verbose types, subcodes, display sizes, search flags and
// unknown types.
struct TCase {
    // Rows fill the members by position, so their order here is part of the table. Inside the
    // field's own braces come type, subtype, length and decimals: VARCHAR has its 20 in the third
    // place, DECIMAL its 4 in the fourth.
    TFieldShape field;
    SQLSMALLINT odbc3Type, odbc2Type;
    SQLULEN columnSize;
    SQLSMALLINT decimalDigits;
    // Counted in bytes, not characters: VARCHAR of 20 expects 60, three bytes a character, and
    // DECIMAL of 18 digits expects 20.
    SQLLEN octetLength;
    const char* typeName;
    SQLSMALLINT odbc3CType, odbc2CType;
    bool isUnsigned;
};

// The largest signed 32-bit value, expected as both column size and octet length for blob fields,
// whose length is given as 0.
constexpr SQLLEN kLong = 2147483647;

// clang-format off
const TCase kCases[] = {
    {{ve::fldString, 0, 20, 0}, SQL_VARCHAR, SQL_VARCHAR, 20, 0, 60, "VARCHAR", SQL_C_CHAR, SQL_C_CHAR, false},
    {{ve::fldBytes, 0, 16, 0}, SQL_BINARY, SQL_BINARY, 16, 0, 16, "BYTES", SQL_C_BINARY, SQL_C_BINARY, false},
    {{ve::fldVarBytes, 0, 40, 0}, SQL_VARBINARY, SQL_VARBINARY, 40, 0, 40, "VARBYTES", SQL_C_BINARY, SQL_C_BINARY, false},
    {{ve::fldSmallInt, 0, 0, 0}, SQL_SMALLINT, SQL_SMALLINT, 5, 0, 2, "SMALLINT", SQL_C_SSHORT, SQL_C_SSHORT, false},
    {{ve::fldWord, 0, 0, 0}, SQL_SMALLINT, SQL_SMALLINT, 5, 0, 2, "WORD", SQL_C_USHORT, SQL_C_USHORT, true},
    {{ve::fldInteger, 0, 0, 0}, SQL_INTEGER, SQL_INTEGER, 10, 0, 4, "INTEGER", SQL_C_SLONG, SQL_C_SLONG, false},
    {{ve::fldInteger, ve::fsbAutoInc, 0, 0}, SQL_INTEGER, SQL_INTEGER, 10, 0, 4, "AUTOINC", SQL_C_SLONG, SQL_C_SLONG, false},
    {{ve::fldUnsignedInteger, 0, 0, 0}, SQL_BIGINT, SQL_BIGINT, 19, 0, 8, "UNSIGNED INTEGER", SQL_C_SBIGINT, SQL_C_SBIGINT, false},
    {{ve::fldFloat, 0, 0, 0}, SQL_FLOAT, SQL_FLOAT, 15, 0, 8, "FLOAT", SQL_C_DOUBLE, SQL_C_DOUBLE, false},
    {{ve::fldFloat, ve::fsbMoney, 0, 0}, SQL_FLOAT, SQL_FLOAT, 15, 0, 8, "MONEY", SQL_C_DOUBLE, SQL_C_DOUBLE, false},
    {{ve::fldExtended, 0, 0, 0}, SQL_FLOAT, SQL_FLOAT, 15, 0, 8, "EXTENDED", SQL_C_DOUBLE, SQL_C_DOUBLE, false},
    {{ve::fldBCD, 0, 0, 4}, SQL_DECIMAL, SQL_DECIMAL, 18, 4, 20, "DECIMAL", SQL_C_CHAR, SQL_C_CHAR, false},
    {{ve::fldBoolean, 0, 0, 0}, SQL_BIT, SQL_BIT, 1, 0, 1, "BOOLEAN", SQL_C_BIT, SQL_C_BIT, false},
    {{ve::fldDate, 0, 0, 0}, SQL_TYPE_DATE, SQL_DATE, 10, 0, 6, "DATE", SQL_C_TYPE_DATE, SQL_C_DATE, false},
    {{ve::fldTime, 0, 0, 0}, SQL_TYPE_TIME, SQL_TIME, 12, 3, 6, "TIME", SQL_C_TYPE_TIME, SQL_C_TIME, false},
    {{ve::fldTimeStamp, 0, 0, 0}, SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP, 23, 3, 16, "TIMESTAMP", SQL_C_TYPE_TIMESTAMP, SQL_C_TIMESTAMP, false},
    {{ve::fldBlob, ve::fsbMemo, 0, 0}, SQL_LONGVARCHAR, SQL_LONGVARCHAR, kLong, 0, kLong, "MEMO", SQL_C_CHAR, SQL_C_CHAR, false},
    {{ve::fldBlob, ve::fsbFormattedMemo, 0, 0}, SQL_LONGVARCHAR, SQL_LONGVARCHAR, kLong, 0, kLong, "FMTMEMO", SQL_C_CHAR, SQL_C_CHAR, false},
    {{ve::fldBlob, ve::fsbBinary, 0, 0}, SQL_LONGVARBINARY, SQL_LONGVARBINARY, kLong, 0, kLong, "BLOB", SQL_C_BINARY, SQL_C_BINARY, false},
    {{ve::fldBlob, ve::fsbGraphic, 0, 0}, SQL_LONGVARBINARY, SQL_LONGVARBINARY, kLong, 0, kLong, "BLOB", SQL_C_BINARY, SQL_C_BINARY, false},
};
// clang-format on

TEST(TypeMap, EveryFieldTypeForBothOdbcVersions) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typeName);
        const TSqlTypeInfo v3 = MapFieldType(c.field, SQL_OV_ODBC3);
        const TSqlTypeInfo v2 = MapFieldType(c.field, SQL_OV_ODBC2);
        EXPECT_EQ(v3.sqlType, c.odbc3Type);
        EXPECT_EQ(v2.sqlType, c.odbc2Type);
        EXPECT_EQ(v3.defaultCType, c.odbc3CType);
        EXPECT_EQ(v2.defaultCType, c.odbc2CType);
        for (const TSqlTypeInfo* info : {&v3, &v2}) {
            EXPECT_EQ(info->columnSize, c.columnSize);
            EXPECT_EQ(info->decimalDigits, c.decimalDigits);
            EXPECT_EQ(info->octetLength, c.octetLength);
            EXPECT_EQ(std::string(info->typeName), c.typeName);
            EXPECT_EQ(info->isUnsigned, c.isUnsigned);
        }
    }
}

TEST(TypeMap, DatesCarryTheirVerboseTypeAndSubcode) {
    const TSqlTypeInfo v3 = MapFieldType({ve::fldTimeStamp, 0, 0, 0}, SQL_OV_ODBC3);
    EXPECT_EQ(v3.verboseType, SQL_DATETIME);
    EXPECT_EQ(v3.datetimeCode, SQL_CODE_TIMESTAMP);
    // Ten characters of date, a space and twelve of time with milliseconds: 10 + 1 + 12 = 23.
    EXPECT_EQ(v3.displaySize, 23);
    const TSqlTypeInfo v2 = MapFieldType({ve::fldDate, 0, 0, 0}, SQL_OV_ODBC2);
    // Under ODBC 2 the verbose type is the old date code itself, yet the subcode is filled in as
    // well. The ODBC headers define SQL_DATE and SQL_DATETIME as the same number, so the subcode
    // is what identifies a date.
    EXPECT_EQ(v2.verboseType, SQL_DATE);
    EXPECT_EQ(v2.datetimeCode, SQL_CODE_DATE);
    // An application that set no version (or a later one) is an ODBC 3 one.
    EXPECT_EQ(MapFieldType({ve::fldTime, 0, 0, 0}, 0).sqlType, SQL_TYPE_TIME);
    EXPECT_EQ(MapFieldType({ve::fldTime, 0, 0, 0}, SQL_OV_ODBC3_80).sqlType, SQL_TYPE_TIME);
}

TEST(TypeMap, AttributesClientsAskFor) {
    const TSqlTypeInfo text = MapFieldType({ve::fldString, 0, 30, 0}, SQL_OV_ODBC3);
    EXPECT_EQ(text.displaySize, 30);
    EXPECT_STREQ(text.literalPrefix, "'");
    EXPECT_TRUE(text.caseSensitive);
    EXPECT_EQ(text.searchable, SQL_SEARCHABLE);
    const TSqlTypeInfo bytes = MapFieldType({ve::fldBytes, 0, 8, 0}, SQL_OV_ODBC3);
    EXPECT_EQ(bytes.displaySize, 16);  // two hex digits a byte
    const TSqlTypeInfo bcd = MapFieldType({ve::fldBCD, 0, 0, 2}, SQL_OV_ODBC3);
    EXPECT_TRUE(bcd.fixedPrecScale);
    EXPECT_EQ(bcd.numPrecRadix, 10);
    // Auto-increment is a subtype of the integer field: the table above keeps SQL_INTEGER for it,
    // and this flag and the type name carry the difference.
    EXPECT_TRUE(MapFieldType({ve::fldInteger, ve::fsbAutoInc, 0, 0}, SQL_OV_ODBC3).autoUnique);
    EXPECT_EQ(MapFieldType({ve::fldBlob, ve::fsbBinary, 0, 0}, SQL_OV_ODBC3).searchable,
              SQL_PRED_NONE);
    const TSqlTypeInfo unknown = MapFieldType({ve::fldUnknown, 0, 0, 0}, SQL_OV_ODBC3);
    EXPECT_EQ(unknown.sqlType, SQL_UNKNOWN_TYPE);
    // A bare type number gets the same answer as fldUnknown, so a caller must be ready for
    // SQL_UNKNOWN_TYPE.
    EXPECT_EQ(MapFieldType({99, 0, 0, 0}, SQL_OV_ODBC3).sqlType, SQL_UNKNOWN_TYPE);
}

}  // namespace
