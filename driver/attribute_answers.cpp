/*
 * Answers attribute setters by comparing the requested value with what the driver supports and
 * posting a diagnostic when they differ.
 */
#include "driver/attribute_answers.h"

#include <algorithm>

namespace veldor::odbc {

SQLRETURN ValueChanged(OdbcObject& handle) {
    handle.Post(DiagCode::OptionValueChanged);
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SetFixed(OdbcObject& handle, const FixedAttr& fixed, SQLULEN requested) {
    return requested == fixed.value ? SQL_SUCCESS : ValueChanged(handle);
}

SQLRETURN SetChoice(OdbcObject& handle, SQLUINTEGER& field, SQLULEN requested,
                    std::initializer_list<SQLUINTEGER> allowed) {
    // The comparison uses the full width of SQLULEN, before the cast below narrows it. With a
    // 64-bit SQLULEN, 0x100000001 is therefore refused, not stored as 1.
    if (std::find(allowed.begin(), allowed.end(), requested) == allowed.end()) {
        handle.Post(DiagCode::InvalidAttributeValue);
        return SQL_ERROR;
    }
    field = static_cast<SQLUINTEGER>(requested);
    return SQL_SUCCESS;
}

}  // namespace veldor::odbc
