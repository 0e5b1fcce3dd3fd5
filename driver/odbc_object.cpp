/*
 * Both Post forms and PostCurrentException append to the queue, so records keep their posting
 * order until ClearErrors.
 */
#include "driver/odbc_object.h"

namespace veldor::odbc {

void OdbcObject::Post(SQLINTEGER native, const char* sqlState, std::string message) {
    errors.push_back(std::make_unique<Error>(native, sqlState, std::move(message)));
}

void OdbcObject::Post(DiagCode code) {
    const DiagState& state = LookupDiagState(code);
    Post(kDriverNativeError, state.sqlState, state.message);
}

// Call this inside a catch block; elsewhere std::current_exception() is null.
void OdbcObject::PostCurrentException() {
    for (Error& record : ErrorsFromException(std::current_exception()))
        errors.push_back(std::make_unique<Error>(std::move(record)));
}

}  // namespace veldor::odbc
