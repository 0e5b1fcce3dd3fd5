/*
 * Owns the connections of an environment and stores its two integer attributes. Connections are
 * created into the list and destroyed by removal from it, so a pointer handed out is valid until
 * FreeConnection or the environment's end.
 */
#include "driver/environment.h"

#include "driver/connection.h"

#include <vector>
#include <sqlext.h>

namespace veldor::odbc {

Environment::Environment() = default;
// Defined here because destroying the list needs the full Connection type, which the header only
// forward-declares.
Environment::~Environment() = default;

Connection* Environment::NewConnection() {
    ClearErrors();
    connections.push_back(std::make_unique<Connection>(this));
    return connections.back().get();
}

// Removal destroys the connection; a pointer not in the list changes nothing.
void Environment::FreeConnection(Connection* connection) {
    std::erase_if(connections,
                  [connection](const auto& owned) { return owned.get() == connection; });
}

SQLRETURN Environment::SetAttr(SQLINTEGER attribute, SQLPOINTER value) {
    ClearErrors();
    // Integer attributes arrive in the pointer argument itself; the low 16 bits count.
    const auto low = static_cast<SQLSMALLINT>(reinterpret_cast<SQLLEN>(value));
    // An unknown attribute is ignored and still answers success.
    if (attribute == SQL_ATTR_ODBC_VERSION) odbcVersion = low;
    if (attribute == SQL_ATTR_OUTPUT_NTS) outputNts = low;
    return SQL_SUCCESS;
}

SQLRETURN Environment::GetAttr(SQLINTEGER attribute, SQLPOINTER valuePtr) {
    ClearErrors();
    // The Driver Manager reads these answers as 32-bit integers.
    auto* answer = static_cast<SQLINTEGER*>(valuePtr);
    if (answer == nullptr) return SQL_SUCCESS;
    if (attribute == SQL_ATTR_ODBC_VERSION) *answer = odbcVersion;
    if (attribute == SQL_ATTR_OUTPUT_NTS) *answer = outputNts;
    return SQL_SUCCESS;
}

}  // namespace veldor::odbc
