// Strings across the client boundary: the text of input arguments with
// their length arguments, and string results written into client buffers
// in UTF-8 (SQL_C_CHAR) or UTF-16 (SQL_C_WCHAR).
//
// Input: SQL_NTS reads up to the terminator, n >= 0 reads n bytes, any
// other negative length is HY090; a null text is empty.
// Output: a negative buffer length is HY090 and writes nothing; a null
// buffer or a buffer length of 0 writes only the length; a text that does
// not fit is cut (never inside a UTF-8 sequence or a surrogate pair),
// terminated, and answered SQL_SUCCESS_WITH_INFO with 01004. The length
// reported is always the whole text's, in output bytes, without the
// terminator.
#pragma once

#include "driver/odbc_object.h"

#include <sqlext.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace veldor::odbc {

// The input text, or nothing after posting HY090 on `handle`.
std::optional<std::string_view> InputText(OdbcObject& handle, const SQLCHAR* text, SQLLEN length);

struct TTextCopy {
    SQLRETURN rc = SQL_SUCCESS;  // SQL_ERROR only for a negative buffer length
    std::size_t copied = 0;      // bytes (UTF-8) or units (UTF-16) of the text written
    std::size_t length = 0;      // the whole text's length in output bytes
};

TTextCopy CopyUtf8Out(OdbcObject& handle, std::string_view text, SQLPOINTER buffer,
                      SQLLEN bufferLength);
TTextCopy CopyUtf16Out(OdbcObject& handle, std::u16string_view text, SQLPOINTER buffer,
                       SQLLEN bufferLength);

// The longest prefix of at most `limit` bytes that ends between UTF-8
// sequences.
std::size_t Utf8CutPoint(std::string_view text, std::size_t limit);

// Writes a length into a length cell of any width, saturating at its
// largest value; a null cell is skipped.
template <class Cell>
void StoreLength(Cell* cell, std::size_t length) {
    if (cell == nullptr) return;
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<Cell>::max());
    *cell = static_cast<Cell>(length < kMax ? length : kMax);
}

// A whole string result: copies, writes the length cell unless the buffer
// length was refused, and answers the copy's result code.
template <class Cell>
SQLRETURN WriteUtf8Result(OdbcObject& handle, std::string_view text, SQLPOINTER buffer,
                          SQLLEN bufferLength, Cell* lengthCell) {
    const TTextCopy copy = CopyUtf8Out(handle, text, buffer, bufferLength);
    if (copy.rc != SQL_ERROR) StoreLength(lengthCell, copy.length);
    return copy.rc;
}

template <class Cell>
SQLRETURN WriteUtf16Result(OdbcObject& handle, std::u16string_view text, SQLPOINTER buffer,
                           SQLLEN bufferLength, Cell* lengthCell) {
    const TTextCopy copy = CopyUtf16Out(handle, text, buffer, bufferLength);
    if (copy.rc != SQL_ERROR) StoreLength(lengthCell, copy.length);
    return copy.rc;
}

}  // namespace veldor::odbc
