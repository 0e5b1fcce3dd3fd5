#include "driver/odbc_statement.h"

#include "driver/attribute_answers.h"
#include "driver/connection.h"
#include "driver/timeouts.h"
#include "engine/components/veldor_query.h"

#include <sqlext.h>

namespace veldor::odbc {

namespace {

// What the statement cannot change yet: no row limit and no length limit
// (long values are read whole, in pieces), one row per fetch, bound columns
// column-wise, read-only results, escapes left to the engine.
constexpr FixedAttr kFixedStmtAttrs[] = {
    {SQL_ATTR_MAX_ROWS, 0},
    {SQL_ATTR_MAX_LENGTH, 0},
    {SQL_ATTR_ROW_ARRAY_SIZE, 1},
    {SQL_ROWSET_SIZE, 1},
    {SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN},
    {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY},
    {SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON},
    {SQL_ATTR_NOSCAN, SQL_NOSCAN_OFF},
    {SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF},
    {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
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
    switch (attribute) {
    // Results are materialised, so every cursor can scroll: a keyset or
    // dynamic cursor is given as static.
    case SQL_ATTR_CURSOR_TYPE:
        if (requested == SQL_CURSOR_FORWARD_ONLY || requested == SQL_CURSOR_STATIC) {
            cursorType = static_cast<SQLUINTEGER>(requested);
            return SQL_SUCCESS;
        }
        cursorType = SQL_CURSOR_STATIC;
        return ValueChanged(*this);
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return SetChoice(*this, cursorScrollable, requested, {SQL_NONSCROLLABLE, SQL_SCROLLABLE});
    case SQL_ATTR_ROW_STATUS_PTR:
        rowStatusPtr = static_cast<SQLUSMALLINT*>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
        rowsFetchedPtr = static_cast<SQLULEN*>(value);
        return SQL_SUCCESS;
    default:
        Post(DiagCode::NotImplemented);
        return SQL_ERROR;
    }
}

SQLRETURN ODBCStatement::GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr,
                                 SQLINTEGER* stringLength) {
    ClearErrors();
    SQLULEN answer = 0;
    if (attribute == SQL_ATTR_QUERY_TIMEOUT) {
        answer = TimeoutSeconds(QueryTimeoutMs());
    } else if (const FixedAttr* fixed = FindFixed(attribute)) {
        answer = fixed->value;
    } else if (attribute == SQL_ATTR_CURSOR_TYPE) {
        answer = cursorType;
    } else if (attribute == SQL_ATTR_CURSOR_SCROLLABLE) {
        answer = cursorScrollable;
    } else if (attribute == SQL_ATTR_ROW_STATUS_PTR) {
        answer = reinterpret_cast<SQLULEN>(rowStatusPtr);
    } else if (attribute == SQL_ATTR_ROWS_FETCHED_PTR) {
        answer = reinterpret_cast<SQLULEN>(rowsFetchedPtr);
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
