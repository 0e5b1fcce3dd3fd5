// SQLGetInfo's table. Beyond the ODBC 2 core the driver also answers what
// the common clients ask around a query (fetch directions, SQLGetData
// extensions, long-data and parameter-description questions), so that they
// choose the calls this driver offers.
#include "driver/info_answers.h"

#include "driver/client_buffer.h"
#include "driver/connection.h"

#include <cstring>
#include <map>

namespace veldor::odbc {

namespace {

using Form = TInfoAnswer::Form;

// The builders set the form together with the one member it uses and leave the other empty or
// zero. Small widens its value into the shared 32-bit member; WriteInfoAnswer narrows it again.
TInfoAnswer Text(std::string text) { return {Form::Text, std::move(text), 0}; }
TInfoAnswer Small(std::uint16_t value) { return {Form::Small, {}, value}; }
TInfoAnswer Large(std::uint32_t value) { return {Form::Large, {}, value}; }

// Fetch directions SQLFetchScroll serves.
constexpr std::uint32_t kFetchDirections = SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST |
                                           SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR |
                                           SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE;
// Unbound columns are read from the current row, in any order.
constexpr std::uint32_t kGetDataExtensions = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER;
constexpr std::uint32_t kSubstringOnly = SQL_FN_STR_SUBSTRING;
// The largest value a Small answer can hold, since Small takes 16 bits.
constexpr std::uint16_t kMaxRowSize = 65535;

// The map is built on the first call and shared by reference afterwards; C++ makes that first
// construction happen once even when threads race for it. The form given to an entry decides how
// many bytes reach the client's cell: two for Small, four for Large. Should a key be listed twice,
// std::map keeps the first entry.
const std::map<SQLUSMALLINT, TInfoAnswer>& FixedAnswers() {
    static const std::map<SQLUSMALLINT, TInfoAnswer> answers = {
        {SQL_MAX_CONCURRENT_ACTIVITIES, Small(0)},
        {SQL_DRIVER_HENV, Small(0)},
        {SQL_DRIVER_VER, Text("01.01.0000")},
        {SQL_FETCH_DIRECTION, Large(kFetchDirections)},
        {SQL_ODBC_API_CONFORMANCE, Small(1)},
        {SQL_SEARCH_PATTERN_ESCAPE, Text("%")},
        {SQL_ODBC_SQL_CONFORMANCE, Small(1)},
        {SQL_DBMS_NAME, Text("Veldor")},
        {SQL_DBMS_VER, Text("02.60.0000")},
        {SQL_CURSOR_COMMIT_BEHAVIOR, Small(0)},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, Small(0)},
        {SQL_DATA_SOURCE_READ_ONLY, Text("Y")},
        {SQL_EXPRESSIONS_IN_ORDERBY, Text("Y")},
        {SQL_IDENTIFIER_CASE, Small(4)},
        {SQL_IDENTIFIER_QUOTE_CHAR, Text("\"")},
        {SQL_MAX_COLUMN_NAME_LEN, Small(30)},
        {SQL_MAX_SCHEMA_NAME_LEN, Small(30)},
        {SQL_MAX_CATALOG_NAME_LEN, Small(50)},
        {SQL_MAX_TABLE_NAME_LEN, Small(50)},
        {SQL_OUTER_JOINS, Small(8)},
        {SQL_SCHEMA_TERM, Text("schema")},
        {SQL_CATALOG_NAME_SEPARATOR, Text("\\")},
        {SQL_CATALOG_TERM, Text("Directory")},
        {SQL_TXN_CAPABLE, Small(2)},
        {SQL_CONVERT_FUNCTIONS, Large(0)},
        {SQL_STRING_FUNCTIONS, Large(kSubstringOnly)},
        {SQL_SYSTEM_FUNCTIONS, Large(0)},
        {SQL_TXN_ISOLATION_OPTION, Large(2)},
        {SQL_CORRELATION_NAME, Small(2)},
        {SQL_NON_NULLABLE_COLUMNS, Small(0)},
        {SQL_DRIVER_ODBC_VER, Text("02.00")},
        {SQL_GETDATA_EXTENSIONS, Large(kGetDataExtensions)},
        {SQL_FILE_USAGE, Small(1)},
        {SQL_SCHEMA_USAGE, Large(1)},
        {SQL_CATALOG_USAGE, Large(0)},
        {SQL_MAX_COLUMNS_IN_INDEX, Small(32)},
        {SQL_MAX_COLUMNS_IN_TABLE, Small(255)},
        {SQL_MAX_INDEX_SIZE, Small(255)},
        {SQL_MAX_ROW_SIZE_INCLUDES_LONG, Text("N")},
        {SQL_MAX_ROW_SIZE, Small(kMaxRowSize)},
        {SQL_NEED_LONG_DATA_LEN, Text("N")},
        {SQL_CATALOG_LOCATION, Large(1)},
        {SQL_ODBC_INTERFACE_CONFORMANCE, Small(1)},
        {SQL_DM_VER, Text("03.52.0000.0000")},
        {SQL_DESCRIBE_PARAMETER, Text("N")},
        {SQL_CATALOG_NAME, Text("N")},
        {SQL_ASYNC_MODE, Small(0)},
    };
    return answers;
}

// The answers that come from the connection; empty before it connects.
std::optional<TInfoAnswer> ConnectionAnswer(const Connection& connection,
                                            SQLUSMALLINT infoType) {
    // An empty text from here is still an answer and ends the lookup. Just nullopt lets LookupInfo
    // go on to the fixed table.
    switch (infoType) {
    case SQL_DATA_SOURCE_NAME:
        return Text(connection.dsn);
    case SQL_DRIVER_NAME:
        return Text(connection.driverName);
    case SQL_DATABASE_NAME:
        if (!connection.connected) return Text("");
        // With an ipAddress set, the client gets the fixed text in place of a path; with none, it
        // gets dataPath itself.
        return Text(connection.ipAddress.empty() ? connection.dataPath : "ASTA");
    case SQL_USER_NAME:
        return Text(connection.userId);
    default:
        return std::nullopt;
    }
}

// The type of Number sets both the bytes written and the length reported. The buffer length is not
// consulted, so a non-null value must have room for the whole number. memcpy is used because a
// client's pointer need not be aligned. With a null value the length is still stored, which lets a
// client ask for the size alone.
template <class Number>
SQLRETURN WriteNumber(Number number, SQLPOINTER value, SQLSMALLINT* stringLength) {
    if (value != nullptr) std::memcpy(value, &number, sizeof number);
    StoreLength(stringLength, sizeof number);
    return SQL_SUCCESS;
}

}  // namespace

// The connection is asked first, then the table; the two share no information type, so the order
// decides no answer. The result is a copy, which leaves the shared table untouched whatever the
// caller does with it.
std::optional<TInfoAnswer> LookupInfo(const Connection& connection, SQLUSMALLINT infoType) {
    if (auto answer = ConnectionAnswer(connection, infoType)) return answer;
    const auto& answers = FixedAnswers();
    const auto found = answers.find(infoType);
    if (found == answers.end()) return std::nullopt;
    return found->second;
}

SQLRETURN WriteInfoAnswer(Connection& connection, const TInfoAnswer& answer, SQLPOINTER value,
                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    // The casts choose the width that WriteNumber writes. For a Small answer of 65535, two bytes
    // are copied; passing the 32-bit member uncast would copy four and run over a 16-bit cell.
    // Text leaves the switch for the return below, the one path that uses bufferLength.
    switch (answer.form) {
    case Form::Small:
        return WriteNumber(static_cast<SQLUSMALLINT>(answer.number), value, stringLength);
    case Form::Large:
        return WriteNumber(static_cast<SQLUINTEGER>(answer.number), value, stringLength);
    case Form::Text:
        break;
    }
    return WriteUtf8Result(connection, answer.text, value, bufferLength, stringLength);
}

}  // namespace veldor::odbc
