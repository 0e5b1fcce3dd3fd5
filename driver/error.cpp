/*
 * Builds diagnostic records and copies them into client buffers. An exception caught at an entry
 * point is turned into one or more records, each with an SQLSTATE, a native code and a message.
 * Reading back goes the other way: a record is split into the caller's separate outputs, with the
 * text cut to fit and the cut reported through the return code.
 */
#include "driver/error.h"

#include "driver/client_buffer.h"
#include "driver/diag_states.h"
#include "engine/storage/engine_error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace veldor::odbc {

Error::Error(SQLINTEGER native, const char* state, std::string text)
    : message(std::move(text)), nativeError(native) {
    // Copies at most the five characters of an SQLSTATE; the terminator is set separately because
    // strncpy adds none when the source fills the count.
    std::strncpy(sqlState, state, 5);
    sqlState[5] = '\0';
}

// Returns true when text was lost. With no usable buffer that means any non-empty text.
bool CopyOutText(const std::string& text, SQLCHAR* buffer, SQLLEN bufferLength) {
    if (buffer == nullptr || bufferLength < 1) return !text.empty();
    // Strictly less, to leave room for the terminator: 5 bytes fit a buffer of 6, but with a
    // buffer of 5 at most 4 are kept.
    if (static_cast<SQLLEN>(text.size()) < bufferLength) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return false;
    }
    // Messages may carry UTF-8 names: never cut inside a character.
    const std::size_t kept = Utf8CutPoint(text, static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
    return true;
}

// Clamps instead of wrapping: a length of 40000 is reported as 32767, not as a negative number.
SQLSMALLINT ShortLength(std::size_t length) {
    return static_cast<SQLSMALLINT>(
        std::min<std::size_t>(length, std::numeric_limits<SQLSMALLINT>::max()));
}

SQLRETURN CopyOutRecord(const Error& record, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                        SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    if (sqlState != nullptr) std::memcpy(sqlState, record.sqlState, 6);
    if (nativeError != nullptr) *nativeError = record.nativeError;
    // Reports the full message length, not the copied part, so a caller can see how large a buffer
    // it needs.
    if (textLength != nullptr) *textLength = ShortLength(record.message.size());
    if (messageText == nullptr) return SQL_SUCCESS_WITH_INFO;
    return CopyOutText(record.message, messageText, bufferLength) ? SQL_SUCCESS_WITH_INFO
                                                                  : SQL_SUCCESS;
}

void WriteNoRecord(SQLCHAR* sqlState, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                   SQLSMALLINT* textLength) {
    // Six bytes: the five digits and the terminator.
    if (sqlState != nullptr) std::memcpy(sqlState, "00000", 6);
    if (messageText != nullptr && bufferLength > 0) messageText[0] = '\0';
    if (textLength != nullptr) *textLength = 0;
}

namespace {

namespace ec = veldor::engine::ec;

struct TEngineState {
    std::uint16_t code;
    const char* sqlState;
};

// Several engine codes may share one state; codes not listed fall back to the general state.
constexpr TEngineState kEngineStates[] = {
    {ec::kSqlError, "42000"},        {ec::kInvalidPath, "42S02"},
    {ec::kDuplicateKey, "23000"},    {ec::kValueRequired, "23000"},
    {ec::kInvalidPassword, "28000"}, {ec::kPasswordRequired, "28000"},
    {ec::kOutOfMemory, "HY001"},
};

constexpr const char* kGeneralErrorState = "HY000";

Error FromState(DiagCode code) {
    const DiagState& state = LookupDiagState(code);
    return Error(kDriverNativeError, state.sqlState, state.message);
}

}  // namespace

const char* EngineSqlState(std::uint16_t code) {
    for (const auto& entry : kEngineStates)
        if (entry.code == code) return entry.sqlState;
    return kGeneralErrorState;
}

// Rethrows to sort the exception by type. The bad_alloc handler must stay before std::exception,
// its base class, or it would never be reached.
std::vector<Error> ErrorsFromException(std::exception_ptr caught) {
    std::vector<Error> records;
    try {
        std::rethrow_exception(caught);
    } catch (const veldor::engine::EVELDOREngineError& error) {
        // One record for each engine error, in the engine's order, with the engine code as native
        // error.
        for (std::size_t i = 0; i < error.GetErrorCount(); ++i) {
            const auto& entry = error.GetError(i);
            records.emplace_back(entry.code, EngineSqlState(entry.code), entry.message);
        }
    } catch (const std::bad_alloc&) {
        records.push_back(FromState(DiagCode::MemoryAllocation));
    } catch (const std::exception& error) {
        records.emplace_back(kDriverNativeError, kGeneralErrorState, error.what());
    } catch (...) {
        records.push_back(FromState(DiagCode::GeneralError));
    }
    return records;
}

}  // namespace veldor::odbc
