// Base of the three handle classes. A handle given to the caller is the
// object's address; each object owns the queue of diagnostic records posted
// on it, oldest first.
#pragma once

#include "driver/diag_states.h"
#include "driver/error.h"

#include <memory>
#include <string>
#include <vector>

namespace veldor::odbc {

class OdbcObject {
public:
    OdbcObject() = default;
    OdbcObject(const OdbcObject&) = delete;
    OdbcObject& operator=(const OdbcObject&) = delete;
    virtual ~OdbcObject() = default;

    void Post(SQLINTEGER native, const char* sqlState, std::string message);
    void Post(DiagCode code);
    // Posts the records of the exception being handled (ErrorsFromException).
    void PostCurrentException();
    void ClearErrors() { errors.clear(); }

    std::vector<std::unique_ptr<Error>> errors;
};

}  // namespace veldor::odbc
