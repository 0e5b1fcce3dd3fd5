#include "driver/type_map.h"

#include "engine/storage/field_types.h"

namespace veldor::odbc {

namespace {

namespace ve = veldor::engine;

// The kinds of column the engine's type codes and subtypes make.
enum class TKind {
    Unknown,
    String,
    Bytes,
    VarBytes,
    SmallInt,
    Word,
    Integer,
    AutoInc,
    UnsignedInteger,
    Float,
    Money,
    Extended,
    Decimal,
    Boolean,
    Date,
    Time,
    TimeStamp,
    Memo,
    FormattedMemo,
    Blob,
};

// Sizes of fixed columns: column size, decimal digits, octet length, display size.
struct TRow {
    TKind kind;
    const char* typeName;
    SQLSMALLINT sqlType;  // ODBC 3 concise type
    SQLSMALLINT defaultCType;
    SQLULEN columnSize;
    SQLSMALLINT decimalDigits;
    SQLLEN octetLength;
    SQLLEN displaySize;
    SQLSMALLINT radix;
    SQLSMALLINT searchable;
    bool isUnsigned;
    bool caseSensitive;
};

constexpr SQLSMALLINT kSearch = SQL_SEARCHABLE;
constexpr SQLSMALLINT kBasic = SQL_PRED_BASIC;
constexpr SQLSMALLINT kLike = SQL_PRED_CHAR;
constexpr SQLSMALLINT kNone = SQL_PRED_NONE;
constexpr SQLLEN kLong = static_cast<SQLLEN>(kLongValueSize);

// Sized kinds (strings, bytes, BCD) take their sizes from the field below.
// clang-format off
constexpr TRow kRows[] = {
    {TKind::String, "VARCHAR", SQL_VARCHAR, SQL_C_CHAR, 0, 0, 0, 0, 0, kSearch, false, true},
    {TKind::Bytes, "BYTES", SQL_BINARY, SQL_C_BINARY, 0, 0, 0, 0, 0, kBasic, false, false},
    {TKind::VarBytes, "VARBYTES", SQL_VARBINARY, SQL_C_BINARY, 0, 0, 0, 0, 0, kBasic, false, false},
    {TKind::SmallInt, "SMALLINT", SQL_SMALLINT, SQL_C_SSHORT, 5, 0, 2, 6, 10, kBasic, false, false},
    {TKind::Word, "WORD", SQL_SMALLINT, SQL_C_USHORT, 5, 0, 2, 5, 10, kBasic, true, false},
    {TKind::Integer, "INTEGER", SQL_INTEGER, SQL_C_SLONG, 10, 0, 4, 11, 10, kBasic, false, false},
    {TKind::AutoInc, "AUTOINC", SQL_INTEGER, SQL_C_SLONG, 10, 0, 4, 11, 10, kBasic, false, false},
    {TKind::UnsignedInteger, "UNSIGNED INTEGER", SQL_BIGINT, SQL_C_SBIGINT, 19, 0, 8, 20, 10, kBasic,
     false, false},
    {TKind::Float, "FLOAT", SQL_FLOAT, SQL_C_DOUBLE, 15, 0, 8, 24, 10, kBasic, false, false},
    {TKind::Money, "MONEY", SQL_FLOAT, SQL_C_DOUBLE, 15, 0, 8, 24, 10, kBasic, false, false},
    {TKind::Extended, "EXTENDED", SQL_FLOAT, SQL_C_DOUBLE, 15, 0, 8, 24, 10, kBasic, false, false},
    {TKind::Decimal, "DECIMAL", SQL_DECIMAL, SQL_C_CHAR, kDecimalPrecision, 0,
     kDecimalPrecision + 2, kDecimalPrecision + 2, 10, kBasic, false, false},
    {TKind::Boolean, "BOOLEAN", SQL_BIT, SQL_C_BIT, 1, 0, 1, 1, 0, kBasic, false, false},
    {TKind::Date, "DATE", SQL_TYPE_DATE, SQL_C_TYPE_DATE, 10, 0, 6, 10, 0, kBasic, false, false},
    {TKind::Time, "TIME", SQL_TYPE_TIME, SQL_C_TYPE_TIME, 12, 3, 6, 12, 0, kBasic, false, false},
    {TKind::TimeStamp, "TIMESTAMP", SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 23, 3, 16, 23, 0,
     kBasic, false, false},
    {TKind::Memo, "MEMO", SQL_LONGVARCHAR, SQL_C_CHAR, kLongValueSize, 0, kLong, kLong, 0, kLike,
     false, true},
    {TKind::FormattedMemo, "FMTMEMO", SQL_LONGVARCHAR, SQL_C_CHAR, kLongValueSize, 0, kLong, kLong,
     0, kLike, false, true},
    {TKind::Blob, "BLOB", SQL_LONGVARBINARY, SQL_C_BINARY, kLongValueSize, 0, kLong, kLong, 0,
     kNone, false, false},
};
// clang-format on

// The kind of each type code, and the subtypes that make a kind of their own.
struct TTypeKind {
    std::uint8_t fieldType;
    TKind kind;
};
constexpr TTypeKind kTypeKinds[] = {
    {ve::fldString, TKind::String},
    {ve::fldBytes, TKind::Bytes},
    {ve::fldVarBytes, TKind::VarBytes},
    {ve::fldSmallInt, TKind::SmallInt},
    {ve::fldWord, TKind::Word},
    {ve::fldInteger, TKind::Integer},
    {ve::fldUnsignedInteger, TKind::UnsignedInteger},
    {ve::fldFloat, TKind::Float},
    {ve::fldExtended, TKind::Extended},
    {ve::fldBCD, TKind::Decimal},
    {ve::fldBoolean, TKind::Boolean},
    {ve::fldDate, TKind::Date},
    {ve::fldTime, TKind::Time},
    {ve::fldTimeStamp, TKind::TimeStamp},
    {ve::fldBlob, TKind::Blob},
};

struct TSubtypeKind {
    std::uint8_t fieldType;
    std::uint8_t subType;
    TKind kind;
};
constexpr TSubtypeKind kSubtypeKinds[] = {
    {ve::fldInteger, ve::fsbAutoInc, TKind::AutoInc},
    {ve::fldFloat, ve::fsbMoney, TKind::Money},
    {ve::fldBlob, ve::fsbMemo, TKind::Memo},
    {ve::fldBlob, ve::fsbFormattedMemo, TKind::FormattedMemo},
};

TKind KindOf(const TFieldShape& field) {
    for (const auto& entry : kSubtypeKinds)
        if (entry.fieldType == field.fieldType && entry.subType == field.subType) return entry.kind;
    for (const auto& entry : kTypeKinds)
        if (entry.fieldType == field.fieldType) return entry.kind;
    return TKind::Unknown;
}

const TRow* FindRow(TKind kind) {
    for (const auto& row : kRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Strings, bytes and BCD take their sizes from the field.
void ApplyDeclaredSize(TKind kind, const TFieldShape& field, TSqlTypeInfo& info) {
    const auto size = static_cast<SQLLEN>(field.size);
    if (kind == TKind::String) {
        info.columnSize = field.size;
        info.octetLength = size * kMaxUtf8BytesPerCharacter;
        info.displaySize = size;
    } else if (kind == TKind::Bytes || kind == TKind::VarBytes) {
        info.columnSize = field.size;
        info.octetLength = size;
        info.displaySize = 2 * size;  // two hex digits a byte
    } else if (kind == TKind::Decimal) {
        info.decimalDigits = static_cast<SQLSMALLINT>(field.decimals);
    }
}

// ODBC 2 applications know the date and time types by their old codes.
void ApplyOdbcVersion(SQLINTEGER odbcVersion, TSqlTypeInfo& info) {
    struct TDateCodes {
        SQLSMALLINT odbc3, odbc2, cOdbc2, subcode;
    };
    constexpr TDateCodes kDates[] = {
        {SQL_TYPE_DATE, SQL_DATE, SQL_C_DATE, SQL_CODE_DATE},
        {SQL_TYPE_TIME, SQL_TIME, SQL_C_TIME, SQL_CODE_TIME},
        {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP, SQL_C_TIMESTAMP, SQL_CODE_TIMESTAMP},
    };
    for (const auto& date : kDates) {
        if (info.sqlType != date.odbc3) continue;
        info.datetimeCode = date.subcode;
        if (odbcVersion == SQL_OV_ODBC2) {
            info.sqlType = info.verboseType = date.odbc2;
            info.defaultCType = date.cOdbc2;
        } else {
            info.verboseType = SQL_DATETIME;
        }
    }
}

bool IsText(TKind kind) {
    return kind == TKind::String || kind == TKind::Memo || kind == TKind::FormattedMemo;
}

bool IsQuoted(TKind kind) {
    return IsText(kind) || kind == TKind::Date || kind == TKind::Time || kind == TKind::TimeStamp;
}

}  // namespace

TSqlTypeInfo MapFieldType(const TFieldShape& field, SQLINTEGER odbcVersion) {
    TSqlTypeInfo info;
    const TKind kind = KindOf(field);
    const TRow* row = FindRow(kind);
    if (row == nullptr) return info;
    info.sqlType = info.verboseType = row->sqlType;
    info.columnSize = row->columnSize;
    info.decimalDigits = row->decimalDigits;
    info.octetLength = row->octetLength;
    info.displaySize = row->displaySize;
    info.typeName = row->typeName;
    info.defaultCType = row->defaultCType;
    info.numPrecRadix = row->radix;
    info.searchable = row->searchable;
    info.isUnsigned = row->isUnsigned;
    info.caseSensitive = row->caseSensitive;
    info.fixedPrecScale = kind == TKind::Decimal;
    info.autoUnique = kind == TKind::AutoInc;
    if (IsQuoted(kind)) info.literalPrefix = info.literalSuffix = "'";
    ApplyDeclaredSize(kind, field, info);
    ApplyOdbcVersion(odbcVersion, info);
    return info;
}

}  // namespace veldor::odbc
