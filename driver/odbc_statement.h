// The statement handle: its prepared query and result, the result's
// descriptors, bound columns, fetch position and attributes.
//
// States: no statement; prepared (the query parsed, not run); executed (a
// SELECT's result open, or a statement without result run). Fetching needs
// an open result; a prepared statement runs again on every SQLExecute.
#pragma once

#include "driver/binding.h"
#include "driver/desc.h"
#include "driver/odbc_object.h"
#include "driver/value_conversion.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace veldor::engine {
class TVELDORQuery;
}
namespace veldor::platform {
class TField;
}

namespace veldor::odbc {

// Where the result's cursor stands: before the first row, on row `row`
// (1-based), or after the last.
struct TFetchPosition {
    enum class Place { BeforeFirst, OnRow, AfterLast };
    Place place = Place::BeforeFirst;
    SQLLEN row = 0;
};

// What reading one result column needs besides its descriptor.
struct TResultColumn {
    platform::TField* field = nullptr;
    std::uint16_t codePage = 0;
};

class Connection;

class ODBCStatement : public OdbcObject {
public:
    explicit ODBCStatement(Connection* owner);
    ~ODBCStatement() override;

    SQLRETURN FreeStmt(SQLUSMALLINT option);
    SQLRETURN SetAttr(SQLINTEGER attribute, SQLPOINTER value);
    SQLRETURN GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr, SQLINTEGER* stringLength);

    // The interval of this statement's waits in force: its own query
    // timeout once the client set one, the connection's until then.
    SQLINTEGER QueryTimeoutMs() const;

    // Preparing and executing (statement_execute.cpp).
    SQLRETURN Prepare(std::string_view text);
    SQLRETURN Execute();
    SQLRETURN ExecDirect(std::string_view text);
    SQLRETURN RowCount(SQLLEN* rowCount);
    // Closes an open result and lets its tables go; with `mustBeOpen`,
    // a statement without an open result is 24000.
    SQLRETURN CloseCursor(bool mustBeOpen);

    // Result columns (statement_columns.cpp).
    SQLRETURN NumResultCols(SQLSMALLINT* count);
    SQLRETURN DescribeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                          SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                          SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
    SQLRETURN ColAttribute(SQLUSMALLINT column, SQLUSMALLINT identifier, SQLPOINTER character,
                           SQLSMALLINT bufferLength, SQLSMALLINT* stringLength, SQLLEN* numeric);

    // Rows and values (statement_fetch.cpp).
    SQLRETURN BindCol(SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER targetValue,
                      SQLLEN bufferLength, SQLLEN* indicator);
    SQLRETURN Fetch();
    SQLRETURN FetchScroll(SQLSMALLINT orientation, SQLLEN offset);
    // The ODBC 2 form: the count and status go to the given cells.
    SQLRETURN ExtendedFetch(SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount,
                            SQLUSMALLINT* rowStatus);
    SQLRETURN GetData(SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER targetValue,
                      SQLLEN bufferLength, SQLLEN* indicator);

    Connection* connection;
    std::unique_ptr<engine::TVELDORQuery> resultSet;
    std::vector<Desc> descs;
    std::vector<TResultColumn> columns;
    std::vector<Binding> bindings;
    SQLINTEGER fetchPosition = -1;
    SQLINTEGER longDataColumn = -1;
    SQLINTEGER remoteState = 0;
    std::optional<SQLINTEGER> queryTimeoutMs;
    SQLUINTEGER cursorType = SQL_CURSOR_FORWARD_ONLY;
    SQLUINTEGER cursorScrollable = SQL_NONSCROLLABLE;
    // Where a fetch reports its row's status and the number of rows.
    SQLUSMALLINT* rowStatusPtr = nullptr;
    SQLULEN* rowsFetchedPtr = nullptr;
    // Rows a statement without result changed; -1 when none applies.
    SQLLEN rowsAffected = -1;
    bool executed = false;
    TFetchPosition position;
    // How far each column of the current row has been read, and the value
    // of the column SQLGetData reads now (read once, returned in pieces).
    std::vector<TPieceState> pieces;
    TColumnValue pieceValue;

private:
    void DropResult();
    void ClearResult();
    SQLRETURN RunPrepared();
    void BuildDescriptors();
    bool HasOpenResult() const;
    // The column index of a client's column number, or nothing after 07009.
    std::optional<std::size_t> ColumnIndex(SQLUSMALLINT column);
    SQLRETURN MoveTo(SQLSMALLINT orientation, SQLLEN offset);
    SQLRETURN FillBoundColumns();
    SQLRETURN ReportRow(SQLRETURN result);
    static void WriteRowReport(SQLRETURN result, SQLULEN* rowCount, SQLUSMALLINT* rowStatus);
    SQLRETURN ReadColumn(std::size_t index, const TTarget& target, TPieceState& piece);
};

}  // namespace veldor::odbc
