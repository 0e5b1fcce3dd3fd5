// The one map from engine field types to ODBC column types, used by result
// descriptors, SQLColAttribute and the catalog functions alike. Sizes
// reported to clients are in output bytes: text reaches them as UTF-8, in
// which every character of a table code page takes at most three bytes.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace veldor::odbc {

// What the engine says about a column.
struct TFieldShape {
    std::uint8_t fieldType = 0;  // an engine field type code
    std::uint8_t subType = 0;
    std::uint16_t size = 0;      // declared size of strings and byte fields
    std::uint16_t decimals = 0;  // decimal places of BCD fields
};

// The ODBC view of a column, for an application of the given ODBC version.
struct TSqlTypeInfo {
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;      // concise type
    SQLSMALLINT verboseType = SQL_UNKNOWN_TYPE;  // SQL_DATETIME for dates and times
    SQLSMALLINT datetimeCode = 0;                // SQL_CODE_DATE, ... for dates and times
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLLEN octetLength = 0;
    SQLLEN displaySize = 0;
    const char* typeName = "";
    SQLSMALLINT defaultCType = SQL_C_CHAR;
    SQLSMALLINT numPrecRadix = 0;  // 10 for numbers, 0 otherwise
    SQLSMALLINT searchable = SQL_PRED_NONE;
    const char* literalPrefix = "";
    const char* literalSuffix = "";
    bool isUnsigned = false;
    bool fixedPrecScale = false;
    bool autoUnique = false;
    bool caseSensitive = false;
};

// Column size and octet length of long values: no fixed limit.
constexpr SQLULEN kLongValueSize = 2147483647;
// Bytes one table character may take as UTF-8.
constexpr SQLLEN kMaxUtf8BytesPerCharacter = 3;
// Digits of the engine's BCD values.
constexpr SQLULEN kDecimalPrecision = 18;

// `odbcVersion` is the environment's SQL_ATTR_ODBC_VERSION: SQL_OV_ODBC2
// applications get the date and time codes 9, 10 and 11, all others the
// ODBC 3 codes 91, 92 and 93.
TSqlTypeInfo MapFieldType(const TFieldShape& field, SQLINTEGER odbcVersion);

}  // namespace veldor::odbc
