/*
 * Describes a result column in a Desc and answers attribute queries from it. WriteColumnAttribute
 * asks TextAttribute first, then NumberAttribute; each returns nothing for an identifier it does
 * not know, and only when both do is the request refused. Texts go to the character buffer and
 * numbers to the numeric cell, and the output not concerned is left untouched.
 */
#include "driver/column_attributes.h"

#include "driver/client_buffer.h"

#include <optional>
#include <string>

namespace veldor::odbc {

// Four fields are copied out of the type as well as the whole of it being kept. The attribute
// functions below read desc.type, so code that changes one of the copies later does not change
// their answers. Nullability is not set here and keeps Desc's default.
Desc MakeDesc(ODBCStatement* statement, std::string name, const TSqlTypeInfo& type,
              std::string tableName, std::string baseColumnName) {
    Desc desc;
    desc.statement = statement;
    desc.name = std::move(name);
    desc.sqlType = type.sqlType;
    desc.columnSize = type.columnSize;
    desc.decimalDigits = type.decimalDigits;
    desc.displaySize = type.displaySize;
    desc.type = type;
    desc.tableName = std::move(tableName);
    desc.baseColumnName = std::move(baseColumnName);
    return desc;
}

namespace {

// An empty string is a real answer and differs from nullopt, which sends the caller on to the
// numeric attributes.
std::optional<std::string> TextAttribute(const Desc& desc, SQLUSMALLINT identifier) {
    switch (identifier) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    // ODBC 2 and ODBC 3 number this attribute differently, so both identifiers are listed; the
    // numeric attributes do the same for count, length, precision, scale and nullability.
    case SQL_COLUMN_NAME:
        return desc.name;
    case SQL_DESC_BASE_COLUMN_NAME:
        return desc.baseColumnName;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
        return desc.tableName;
    case SQL_DESC_TYPE_NAME:
        return std::string(desc.type.typeName);
    case SQL_DESC_LITERAL_PREFIX:
        return std::string(desc.type.literalPrefix);
    case SQL_DESC_LITERAL_SUFFIX:
        return std::string(desc.type.literalSuffix);
    case SQL_DESC_LOCAL_TYPE_NAME:
        return std::string(desc.type.typeName);
    // Columns report no catalog or schema, as an empty text with SQL_SUCCESS and not as an unknown
    // identifier.
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_SCHEMA_NAME:
        return std::string();
    default:
        return std::nullopt;
    }
}

// Precision as ODBC defines it: digits for numbers, characters for text,
// the seconds' decimals for times and timestamps.
SQLLEN Precision(const TSqlTypeInfo& type) {
    // Both the ODBC 3 and the ODBC 2 codes of time and timestamp are matched. A timestamp with
    // column size 23 and 3 decimal digits has precision 3, while its SQL_DESC_LENGTH is still 23.
    switch (type.sqlType) {
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return type.decimalDigits;
    default:
        return static_cast<SQLLEN>(type.columnSize);
    }
}

std::optional<SQLLEN> NumberAttribute(const Desc& desc, SQLSMALLINT columnCount,
                                      SQLUSMALLINT identifier) {
    const TSqlTypeInfo& type = desc.type;
    switch (identifier) {
    // This answer concerns the whole result, not the column, which is why the count is passed in
    // separately.
    case SQL_DESC_COUNT: case SQL_COLUMN_COUNT: return columnCount;
    case SQL_DESC_CONCISE_TYPE: return type.sqlType;
    // ODBC splits date and time types in two: the concise type SQL_TYPE_TIMESTAMP (93) is the
    // verbose type SQL_DATETIME (9) with the interval code 3.
    case SQL_DESC_TYPE: return type.verboseType;
    case SQL_DESC_DATETIME_INTERVAL_CODE: return type.datetimeCode;
    case SQL_DESC_LENGTH: case SQL_COLUMN_LENGTH: return static_cast<SQLLEN>(type.columnSize);
    case SQL_DESC_OCTET_LENGTH: return type.octetLength;
    case SQL_DESC_PRECISION: case SQL_COLUMN_PRECISION: return Precision(type);
    case SQL_DESC_SCALE: case SQL_COLUMN_SCALE: return type.decimalDigits;
    case SQL_DESC_DISPLAY_SIZE: return type.displaySize;
    case SQL_DESC_NULLABLE: case SQL_COLUMN_NULLABLE: return desc.nullable;
    case SQL_DESC_UNSIGNED: return type.isUnsigned ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_FIXED_PREC_SCALE: return type.fixedPrecScale ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_UPDATABLE: return SQL_ATTR_READONLY;
    case SQL_DESC_AUTO_UNIQUE_VALUE: return type.autoUnique ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_CASE_SENSITIVE: return type.caseSensitive ? SQL_TRUE : SQL_FALSE;
    case SQL_DESC_SEARCHABLE: return type.searchable;
    case SQL_DESC_NUM_PREC_RADIX: return type.numPrecRadix;
    case SQL_DESC_UNNAMED: return desc.name.empty() ? SQL_UNNAMED : SQL_NAMED;
    default: return std::nullopt;
    }
}

}  // namespace

SQLRETURN WriteColumnAttribute(OdbcObject& handle, const Desc& desc, SQLSMALLINT columnCount,
                               SQLUSMALLINT identifier, SQLPOINTER character,
                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                               SQLLEN* numeric) {
    if (const auto text = TextAttribute(desc, identifier))
        return WriteUtf8Result(handle, *text, character, bufferLength, stringLength);
    if (const auto number = NumberAttribute(desc, columnCount, identifier)) {
        // A caller that passes no numeric cell still gets SQL_SUCCESS.
        if (numeric != nullptr) *numeric = *number;
        return SQL_SUCCESS;
    }
    handle.Post(DiagCode::InvalidDescriptorField);
    return SQL_ERROR;
}

}  // namespace veldor::odbc
