#include "driver/connection.h"

#include "driver/attribute_answers.h"
#include "driver/odbc_statement.h"
#include "driver/timeouts.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session.h"

#include <cstdint>
#include <string>

#include <vector>
#include <sqlext.h>

namespace veldor::odbc {

namespace {

// The isolation the engine gives and the cursor library setting (the Driver
// Manager answers that one itself) cannot be changed.
constexpr FixedAttr kFixedConnectAttrs[] = {
    {SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED},
    {SQL_ATTR_ODBC_CURSORS, SQL_CUR_USE_DRIVER},
};

const FixedAttr* FindFixed(SQLINTEGER attribute) {
    for (const auto& fixed : kFixedConnectAttrs) {
        if (fixed.attribute == attribute) return &fixed;
    }
    return nullptr;
}

}  // namespace

Connection::Connection(Environment* owner)
    : environment(owner),
      session(std::make_unique<engine::TVELDORSession>()),
      database(std::make_unique<engine::TVELDORDatabase>(session.get())) {
    // The database component's address makes the name unique in the process.
    const std::string name =
        "VELDOR_" + std::to_string(reinterpret_cast<std::intptr_t>(database.get()));
    session->SetSessionName(name);
    database->SetDatabaseName(name);
    database->BeforeChange = [this](engine::TVELDORDatabase&) { BeforeChange(); };
}

// Statements first: their results use the database. Closing the database
// rolls back a transaction nobody committed.
Connection::~Connection() {
    statements.clear();
}

ODBCStatement* Connection::NewStatement() {
    ClearErrors();
    statements.push_back(std::make_unique<ODBCStatement>(this));
    return statements.back().get();
}

void Connection::FreeStatement(ODBCStatement* statement) {
    std::erase_if(statements, [statement](const auto& owned) { return owned.get() == statement; });
}

SQLRETURN Connection::SetAttr(SQLINTEGER attribute, SQLPOINTER value) {
    ClearErrors();
    const SQLULEN requested = AttrNumber(value);
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: {
        // Kept as set; statements and SQLEndTran honour it through engine
        // transactions. Switching it back on commits what is open first;
        // a failed commit leaves it off.
        if (requested == SQL_AUTOCOMMIT_ON) CommitOnAutocommit();
        return SetChoice(*this, autocommit, requested, {SQL_AUTOCOMMIT_OFF, SQL_AUTOCOMMIT_ON});
    }
    case SQL_ATTR_ACCESS_MODE:
        return SetChoice(*this, accessMode, requested, {SQL_MODE_READ_WRITE, SQL_MODE_READ_ONLY});
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT: {
        // One interval serves the connect and every remote wait.
        const TTimeout timeout = TimeoutFromSeconds(requested);
        timeoutMs = timeout.ms;
        if (!connected) loginTimeoutSet = true;
        return timeout.changed ? ValueChanged(*this) : SQL_SUCCESS;
    }
    default:
        break;
    }
    if (const FixedAttr* fixed = FindFixed(attribute)) return SetFixed(*this, *fixed, requested);
    Post(DiagCode::NotImplemented);
    return SQL_ERROR;
}

SQLRETURN Connection::GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr, SQLINTEGER* stringLength) {
    ClearErrors();
    SQLULEN answer = 0;
    if (attribute == SQL_ATTR_AUTOCOMMIT) {
        answer = autocommit;
    } else if (attribute == SQL_ATTR_ACCESS_MODE) {
        answer = accessMode;
    } else if (attribute == SQL_ATTR_LOGIN_TIMEOUT || attribute == SQL_ATTR_CONNECTION_TIMEOUT) {
        answer = TimeoutSeconds(timeoutMs);
    } else if (const FixedAttr* fixed = FindFixed(attribute)) {
        answer = fixed->value;
    } else {
        // A made-up answer would be taken as real (the Driver Manager even
        // reads descriptor handles this way), so unknown attributes fail and
        // write nothing.
        Post(DiagCode::NotImplemented);
        return SQL_ERROR;
    }
    if (valuePtr != nullptr) *static_cast<SQLUINTEGER*>(valuePtr) = static_cast<SQLUINTEGER>(answer);
    if (stringLength != nullptr) *stringLength = sizeof(SQLUINTEGER);
    return SQL_SUCCESS;
}

// An open transaction must be ended by the application first: the
// connection stays as it is. Otherwise the statements go with the connection.
SQLRETURN Connection::Disconnect() {
    if (!connected) {
        Post(DiagCode::ConnectionDoesNotExist);
        return SQL_ERROR;
    }
    if (database->InTransaction()) {
        Post(DiagCode::InvalidTransactionState);
        return SQL_ERROR;
    }
    statements.clear();
    socketConnected = false;
    database->SetConnected(false);
    connected = false;
    return SQL_SUCCESS;
}

SQLRETURN Connection::EndTran(SQLSMALLINT completionType) {
    ClearErrors();
    if (completionType != SQL_COMMIT && completionType != SQL_ROLLBACK) {
        Post(DiagCode::InvalidTransactionCode);
        return SQL_ERROR;
    }
    if (!connected) {
        Post(DiagCode::ConnectionDoesNotExist);
        return SQL_ERROR;
    }
    if (!database->InTransaction()) return SQL_SUCCESS;
    if (completionType == SQL_COMMIT) database->Commit();
    else database->Rollback();
    return SQL_SUCCESS;
}

void Connection::BeforeChange() {
    if (connected && autocommit == SQL_AUTOCOMMIT_OFF && !database->InTransaction())
        database->StartTransaction();
}

void Connection::CommitOnAutocommit() {
    if (connected && database->InTransaction()) database->Commit();
}

}  // namespace veldor::odbc
