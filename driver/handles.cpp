/*
 * Turns handle calls into operations on the driver's objects, picking the class from the handle
 * type. A connection or statement is made by its parent object and released through that same
 * parent, which keeps the ownership tree in step. The casts from SQLHANDLE check nothing, so the
 * type passed on release must be the one the handle was allocated with.
 */
#include "driver/handles.h"

#include "driver/entry_guard.h"
#include "driver/odbc_objects.h"

namespace veldor::odbc {

SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle) {
    return Guarded([&]() -> SQLRETURN {
        if (outputHandle == nullptr) return SQL_ERROR;
        switch (handleType) {
        case SQL_HANDLE_ENV:
            *outputHandle = new Environment();
            return SQL_SUCCESS;
        case SQL_HANDLE_DBC:
            if (inputHandle == nullptr) return SQL_ERROR;
            *outputHandle = static_cast<Environment*>(inputHandle)->NewConnection();
            return SQL_SUCCESS;
        case SQL_HANDLE_STMT:
            if (inputHandle == nullptr) return SQL_ERROR;
            *outputHandle = static_cast<Connection*>(inputHandle)->NewStatement();
            return SQL_SUCCESS;
        case SQL_HANDLE_DESC:
            // Explicit descriptors are not supported: refuse with a reason
            // on the connection rather than report success with no handle.
            if (inputHandle == nullptr) return SQL_ERROR;
            // Post appends to the queue, so without this the refusal would stand behind older
            // records of the connection.
            static_cast<Connection*>(inputHandle)->ClearErrors();
            static_cast<Connection*>(inputHandle)->Post(DiagCode::FunctionNotSupported);
            return SQL_ERROR;
        default:
            return SQL_ERROR;
        }
    });
}

SQLRETURN FreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
    return Guarded([&]() -> SQLRETURN {
        if (handle == nullptr) return SQL_SUCCESS;
        switch (handleType) {
        case SQL_HANDLE_ENV:
            delete static_cast<Environment*>(handle);
            break;
        case SQL_HANDLE_DBC: {
            auto* connection = static_cast<Connection*>(handle);
            // The environment owns the connection: a plain delete here would leave the owner
            // holding a freed object.
            connection->environment->FreeConnection(connection);
            break;
        }
        case SQL_HANDLE_STMT: {
            auto* statement = static_cast<ODBCStatement*>(handle);
            statement->connection->FreeStatement(statement);
            break;
        }
        default:
            break;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    if (statement == nullptr) return SQL_SUCCESS;
    auto* object = static_cast<ODBCStatement*>(statement);
    // With SQL_DROP this call destroys the object, so the handle must not be used after it
    // returns.
    return GuardedOn(object, [&] { return object->FreeStmt(option); });
}

}  // namespace veldor::odbc
