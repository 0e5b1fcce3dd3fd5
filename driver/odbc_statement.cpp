#include "driver/odbc_statement.h"

#include "driver/attribute_answers.h"
#include "driver/connection.h"
#include "driver/timeouts.h"
#include "engine/components/veldor_query.h"

#include <sqlext.h>

namespace veldor::odbc {

namespace {

// What the statement cannot change yet: no row limit and no length limit
// (long values are read whole, in pieces), and one row per fetch.
constexpr FixedAttr kFixedStmtAttrs[] = {
    {SQL_ATTR_MAX_ROWS, 0},
    {SQL_ATTR_MAX_LENGTH, 0},
    {SQL_ATTR_ROW_ARRAY_SIZE, 1},
    {SQL_ROWSET_SIZE, 1},
};

const FixedAttr* FindFixed(SQLINTEGER attribute) {
    for (const auto& fixed : kFixedStmtAttrs) {
        if (fixed.attribute == attribute) return &fixed;
    }
    return nullptr;
}

}  // namespace

ODBCStatement::ODBCStatement(Connection* owner) : connection(owner) {}

ODBCStatement::~ODBCStatement() = default;

SQLRETURN ODBCStatement::FreeStmt(SQLUSMALLINT option) {
    if (option == SQL_DROP) {
        connection->FreeStatement(this);  // destroys *this
        return SQL_SUCCESS;
    }
    if (option == SQL_UNBIND) bindings.clear();
    if (option == SQL_CLOSE) return CloseCursor(false);
    return SQL_SUCCESS;
}

SQLINTEGER ODBCStatement::QueryTimeoutMs() const {
    return queryTimeoutMs.value_or(connection->timeoutMs);
}

SQLRETURN ODBCStatement::SetAttr(SQLINTEGER attribute, SQLPOINTER value) {
    ClearErrors();
    const SQLULEN requested = AttrNumber(value);
    if (attribute == SQL_ATTR_QUERY_TIMEOUT) {
        const TTimeout timeout = TimeoutFromSeconds(requested);
        queryTimeoutMs = timeout.ms;
        return timeout.changed ? ValueChanged(*this) : SQL_SUCCESS;
    }
    if (const FixedAttr* fixed = FindFixed(attribute)) return SetFixed(*this, *fixed, requested);
    Post(DiagCode::NotImplemented);
    return SQL_ERROR;
}

SQLRETURN ODBCStatement::GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr,
                                 SQLINTEGER* stringLength) {
    ClearErrors();
    SQLULEN answer = 0;
    if (attribute == SQL_ATTR_QUERY_TIMEOUT) {
        answer = TimeoutSeconds(QueryTimeoutMs());
    } else if (const FixedAttr* fixed = FindFixed(attribute)) {
        answer = fixed->value;
    } else {
        // Unknown attributes fail: the Driver Manager asks for the implicit
        // descriptors here and would take a made-up 0 as a handle.
        Post(DiagCode::NotImplemented);
        return SQL_ERROR;
    }
    if (valuePtr != nullptr) *static_cast<SQLULEN*>(valuePtr) = answer;
    if (stringLength != nullptr) *stringLength = sizeof(SQLULEN);
    return SQL_SUCCESS;
}

}  // namespace veldor::odbc
