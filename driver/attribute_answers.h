// Shared answers of the attribute setters: a value the driver cannot keep is
// replaced by the one in force (01S02); a value outside the attribute's
// domain is refused (HY024).
#pragma once

#include "driver/odbc_object.h"

#include <initializer_list>

namespace veldor::odbc {

// An attribute whose value the driver cannot change.
struct FixedAttr {
    SQLINTEGER attribute;
    SQLULEN value;
};

// A set attribute value as the integer the caller passed in the pointer.
inline SQLULEN AttrNumber(SQLPOINTER value) {
    return reinterpret_cast<SQLULEN>(value);
}

// Posts 01S02 on `handle`; SQL_SUCCESS_WITH_INFO.
SQLRETURN ValueChanged(OdbcObject& handle);

// Setting a fixed attribute: its own value succeeds, any other is replaced.
SQLRETURN SetFixed(OdbcObject& handle, const FixedAttr& fixed, SQLULEN requested);

// Stores `requested` in `field` when it is one of `allowed`; otherwise posts
// HY024 and leaves `field` as it was.
SQLRETURN SetChoice(OdbcObject& handle, SQLUINTEGER& field, SQLULEN requested,
                    std::initializer_list<SQLUINTEGER> allowed);

}  // namespace veldor::odbc
