// ODBCStatement: SQLPrepare, SQLExecute, SQLExecDirect, SQLRowCount and
// closing a result. Every statement runs through a query component on the
// connection's database; a SELECT opens it as the result, anything else runs
// through ExecSQL and leaves no result.
#include "driver/odbc_statement.h"

#include "driver/connection.h"
#include "driver/environment.h"
#include "driver/sql_rewrite.h"
#include "driver/type_map.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_query.h"
#include "engine/components/veldor_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_statement.h"
#include "engine/text/code_page_text.h"
#include "engine/text/language_list.h"

namespace veldor::odbc {

namespace {

namespace ve = veldor::engine;

// Statement text reaches the engine in the session's code page; a character
// it cannot hold is refused rather than replaced.
std::optional<std::string> SessionText(OdbcObject& handle, std::string_view utf8,
                                       std::uint16_t codePage) {
    std::string bytes;
    const ve::TTextError error = ve::Utf8ToCodePage(utf8, codePage, bytes);
    if (!error) return bytes;
    handle.Post(kDriverNativeError, LookupDiagState(DiagCode::InvalidCharacterValue).sqlState,
                "Statement text: " + ve::DescribeTextError(error, codePage));
    return std::nullopt;
}

std::uint16_t CursorCodePage(ve::TDataCursor* cursor) {
    return cursor != nullptr ? ve::GetLanguageCodePage(cursor->GetLanguageID()) : 1252;
}

const ve::TResultField* ResultFieldOf(const ve::TDataQuery& query, int fieldNo) {
    for (const auto& field : query.ResultFields) {
        if (field->ResultFieldNumber == fieldNo) return field.get();
    }
    return nullptr;
}

}  // namespace

bool ODBCStatement::HasOpenResult() const {
    return executed && resultSet && resultSet->GetActive();
}

void ODBCStatement::ClearResult() {
    descs.clear();
    columns.clear();
    pieces.clear();
    position = TFetchPosition{};
    fetchPosition = -1;
    longDataColumn = -1;
    pieceValue = TColumnValue{};
    rowsAffected = -1;
    executed = false;
}

void ODBCStatement::DropResult() {
    ClearResult();
    resultSet.reset();
}

SQLRETURN ODBCStatement::CloseCursor(bool mustBeOpen) {
    ClearErrors();
    if (mustBeOpen && !HasOpenResult()) {
        Post(DiagCode::InvalidCursorState);
        return SQL_ERROR;
    }
    ClearResult();
    // Unpreparing lets the source tables go; the next execute prepares
    // the kept text again.
    if (resultSet) resultSet->UnPrepare();
    return SQL_SUCCESS;
}

SQLRETURN ODBCStatement::Prepare(std::string_view text) {
    ClearErrors();
    DropResult();
    const std::uint16_t codePage = ve::GetLanguageCodePage(connection->Session().GetLanguageID());
    std::optional<std::string> sessionText = SessionText(*this, RewriteStatementText(text), codePage);
    if (!sessionText) return SQL_ERROR;
    auto query = std::make_unique<ve::TVELDORQuery>();
    query->SetSessionName(connection->Session().GetSessionName());
    query->SetDatabaseName(connection->Database().GetDatabaseName());
    query->SQL().Clear();
    query->SQL().Add(*sessionText);
    // A failed parse raises here and the statement keeps no query. A
    // statement with markers waits for its values: executing it is 07002.
    if (query->GetParamsCount() == 0) query->Prepare();
    resultSet = std::move(query);
    return SQL_SUCCESS;
}

SQLRETURN ODBCStatement::Execute() {
    ClearErrors();
    if (!resultSet) {
        Post(DiagCode::FunctionSequenceError);
        return SQL_ERROR;
    }
    ClearResult();
    if (resultSet->GetActive()) resultSet->Close();
    if (resultSet->GetParamsCount() > 0) {
        Post(DiagCode::WrongParameterCount);
        return SQL_ERROR;
    }
    return RunPrepared();
}

SQLRETURN ODBCStatement::ExecDirect(std::string_view text) {
    const SQLRETURN prepared = Prepare(text);
    if (prepared != SQL_SUCCESS) return prepared;
    return Execute();
}

// A SELECT opens its result; other statements change data and report how
// many rows they changed.
SQLRETURN ODBCStatement::RunPrepared() {
    resultSet->Prepare();
    if (resultSet->StatementType() == ve::stSelect) {
        resultSet->Open();
        BuildDescriptors();
        rowsAffected = resultSet->RecordCount();
    } else {
        connection->BeforeChange();
        resultSet->ExecSQL();
        rowsAffected = static_cast<SQLLEN>(resultSet->RowsAffected());
    }
    executed = true;
    return SQL_SUCCESS;
}

SQLRETURN ODBCStatement::RowCount(SQLLEN* rowCount) {
    ClearErrors();
    if (!executed) {
        Post(DiagCode::FunctionSequenceError);
        return SQL_ERROR;
    }
    if (rowCount != nullptr) *rowCount = rowsAffected;
    return SQL_SUCCESS;
}

// Text of a column comes from the code page of the table it was read from;
// computed columns take the first source table's.
void ODBCStatement::BuildDescriptors() {
    descs.clear();
    columns.clear();
    const ve::TDataQuery& query = resultSet->Statement()->MainQuery();
    ve::TDataCursor* firstSource =
        query.SourceTables.empty() ? nullptr : query.SourceTables.front()->Cursor;
    const std::uint16_t resultCodePage =
        CursorCodePage(firstSource != nullptr ? firstSource : resultSet->Handle());
    const SQLINTEGER odbcVersion = connection->environment->odbcVersion;
    for (std::size_t i = 0; i < resultSet->FieldCount(); ++i) {
        platform::TField& field = resultSet->Fields(i);
        const ve::TFieldDefinition& definition = resultSet->FieldDefinition(field);
        const ve::TResultField* source = ResultFieldOf(query, field.FieldNo());
        std::uint16_t codePage = resultCodePage;
        std::string table;
        std::string column;
        if (source != nullptr && source->SourceTable != nullptr && !source->IsExpression &&
            source->Calculation == ve::rcNone) {
            codePage = CursorCodePage(source->SourceTable->Cursor);
            table = source->SourceTable->TableFileName;
            column = source->FieldName;
        }
        const TFieldShape shape{definition.GetType(), definition.GetSubtype(),
                                definition.GetSize(), definition.GetDecimals()};
        std::string name;
        ve::CodePageToUtf8(field.FieldName(), codePage, name);
        std::string tableUtf8;
        ve::CodePageToUtf8(table, codePage, tableUtf8);
        std::string columnUtf8;
        ve::CodePageToUtf8(column, codePage, columnUtf8);
        descs.push_back(MakeDesc(this, std::move(name), MapFieldType(shape, odbcVersion),
                                 std::move(tableUtf8), std::move(columnUtf8)));
        columns.push_back(TResultColumn{&field, codePage});
    }
    pieces.assign(descs.size(), TPieceState{});
}

}  // namespace veldor::odbc
