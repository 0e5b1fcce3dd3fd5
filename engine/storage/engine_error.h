// Engine errors. Every failure inside the engine goes through RaiseError:
// the names it is given become the process's current error context (under
// the error-information lock) and an EVELDOREngineError is thrown whose
// message is "VELDOR Engine Error # <code> <text>". Lower layers that return
// codes instead hand them to Check, which raises for anything but 0.
#pragma once

#include "engine/storage/error_codes.h"
#include "platform/data/database_error.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

// Longest context name kept, and longest message text built.
constexpr std::size_t kMaxContextName = 255;
constexpr std::size_t kMaxErrorText = 254;

struct TVELDORError {
    std::uint16_t code = 0;
    std::string message;
};

class EVELDOREngineError : public platform::EDatabaseError {
public:
    explicit EVELDOREngineError(std::uint16_t code);

    const TVELDORError& GetError(std::size_t index) const { return errors_.at(index); }
    std::size_t GetErrorCount() const { return errors_.size(); }
    std::uint16_t Code() const { return errors_.front().code; }

private:
    EVELDOREngineError(std::uint16_t code, const std::string& text);

    std::vector<TVELDORError> errors_;
};

// Context kinds for GetErrorContext.
enum ErrorContextKind : int { kContextField = 0, kContextTable = 1, kContextIndex = 2 };

// Holds the error-information lock for its lifetime.
class ErrorInformationLock {
public:
    ErrorInformationLock();
    ~ErrorInformationLock();
    ErrorInformationLock(const ErrorInformationLock&) = delete;
    ErrorInformationLock& operator=(const ErrorInformationLock&) = delete;
};

void LockErrorInformation();
void UnlockErrorInformation();

[[noreturn]] void RaiseError(std::uint16_t code, std::string_view tableName = {},
                             std::string_view fieldName = {}, std::string_view indexName = {},
                             std::string_view message = {});
void AssignErrorContexts(std::uint16_t code, std::string_view tableName, std::string_view fieldName,
                         std::string_view indexName, std::string_view message);
void ClearErrorContexts();
std::string GetErrorContext(int kind);
std::uint16_t GetLastErrorNumber();

// The message text for `code`, filled from the current context, at most 254 characters.
std::string GetErrorString(std::uint16_t code);

// Fills the "%s" places of `format` (and the "%S" of the unknown-error text)
// with `names` in order. Names are inserted as text, never read as formats.
std::string FillErrorText(std::string_view format, const std::vector<std::string>& names);

[[noreturn]] void DbiError(std::uint16_t code);
void Check(std::uint16_t code);

}  // namespace veldor::engine
