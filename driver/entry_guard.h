// Helpers shared by the exported entry points: no exception may leave an
// entry point, and functions whose work is not built yet answer with a reason.
#pragma once

#include "driver/odbc_objects.h"

#include <sqlext.h>

namespace veldor::odbc {

template <class Work>
SQLRETURN Guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return SQL_ERROR;
    }
}

// As Guarded, and an exception becomes diagnostic records on `handle` (an
// engine error by its code, see ErrorsFromException). Posting can itself
// run out of memory; the call still answers SQL_ERROR.
template <class Work>
SQLRETURN GuardedOn(OdbcObject* handle, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        try {
            if (handle != nullptr) handle->PostCurrentException();
        } catch (...) {
        }
        return SQL_ERROR;
    }
}

// A statement entry point: the handle checked, exceptions turned into
// diagnostics on the statement.
template <class Work>
SQLRETURN OnStatement(SQLHSTMT handle, Work&& work) noexcept {
    if (handle == nullptr) return SQL_INVALID_HANDLE;
    auto* statement = static_cast<ODBCStatement*>(handle);
    return GuardedOn(statement, [&] { return work(*statement); });
}

// Posts "IM001" so clients show a reason rather than "no diagnostic".
inline SQLRETURN NotSupported(SQLHANDLE handle) noexcept {
    return Guarded([&] {
        if (handle != nullptr)
            static_cast<OdbcObject*>(handle)->Post(DiagCode::FunctionNotSupported);
        return SQL_ERROR;
    });
}

// For entry points of later layers: empties the queue where that call's
// rules say so, then refuses with "IM001" and a text naming the function, so
// that a client shows what is missing.
inline SQLRETURN NotYetAvailable(SQLHANDLE handle, const char* function,
                                 bool clearsQueue) noexcept {
    return Guarded([&] {
        if (handle == nullptr) return SQL_INVALID_HANDLE;
        auto* object = static_cast<OdbcObject*>(handle);
        if (clearsQueue) object->ClearErrors();
        object->Post(kDriverNativeError, LookupDiagState(DiagCode::FunctionNotSupported).sqlState,
                     std::string(function) + " is not available yet in this driver build");
        return SQL_ERROR;
    });
}

}  // namespace veldor::odbc
