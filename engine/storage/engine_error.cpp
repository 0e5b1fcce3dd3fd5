/*
 * Keeps one process-wide error context (names, message, last code) and turns it into exception
 * text. RaiseError stores the context, then DbiError builds the exception, whose constructor reads
 * that context back through GetErrorString. The message table decides which names are used and in
 * what order, and FillErrorText puts them in. The functions here that touch the context hold one
 * recursive mutex while they do.
 */
#include "engine/storage/engine_error.h"

namespace veldor::engine {

namespace {

struct ErrorContext {
    std::string tableName;
    std::string fieldName;
    std::string indexName;
    std::string message;
    std::uint16_t lastCode = 0;
};

// Process-wide context and its lock; shared by every thread.
std::recursive_mutex& ErrorInformationMutex() {
    // Recursive because RaiseError holds it while AssignErrorContexts and GetErrorString lock it
    // again on the same thread; a plain mutex would deadlock there.
    static std::recursive_mutex mutex;
    return mutex;
}

ErrorContext& Context() {
    static ErrorContext context;
    return context;
}

std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

// Returns a reference into the shared context, so the caller must hold the lock until it has
// copied the string.
const std::string& ContextName(const ErrorContext& context, ErrorName name) {
    switch (name) {
    case ErrorName::Table:
        return context.tableName;
    case ErrorName::Field:
        return context.fieldName;
    case ErrorName::Index:
        return context.indexName;
    case ErrorName::Message:
        break;
    }
    return context.message;
}

}  // namespace

ErrorInformationLock::ErrorInformationLock() {
    LockErrorInformation();
}
ErrorInformationLock::~ErrorInformationLock() {
    UnlockErrorInformation();
}

void LockErrorInformation() {
    ErrorInformationMutex().lock();
}
void UnlockErrorInformation() {
    ErrorInformationMutex().unlock();
}

void AssignErrorContexts(std::uint16_t code, std::string_view tableName, std::string_view fieldName,
                         std::string_view indexName, std::string_view message) {
    ErrorInformationLock lock;
    ErrorContext& context = Context();
    // All four names are overwritten on each call, so a name left out becomes empty and does not
    // linger from an earlier error.
    context.tableName = Cut(tableName, kMaxContextName);
    context.fieldName = Cut(fieldName, kMaxContextName);
    context.indexName = Cut(indexName, kMaxContextName);
    context.message = Cut(message, kMaxContextName);
    context.lastCode = code;
}

void ClearErrorContexts() {
    AssignErrorContexts(0, {}, {}, {}, {});
}

std::string GetErrorContext(int kind) {
    ErrorInformationLock lock;
    switch (kind) {
    case kContextField:
        return Context().fieldName;
    case kContextTable:
        return Context().tableName;
    case kContextIndex:
        return Context().indexName;
    default:
        return {};
    }
}

std::uint16_t GetLastErrorNumber() {
    ErrorInformationLock lock;
    return Context().lastCode;
}

std::string FillErrorText(std::string_view format, const std::vector<std::string>& names) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Other percent signs, and one at the very end, are copied as they stand.
        const bool place = format[i] == '%' && i + 1 < format.size() &&
                           (format[i + 1] == 's' || format[i + 1] == 'S');
        if (!place) {
            text += format[i];
            continue;
        }
        // A place with no name left is filled with nothing. With names "a%s" and "b", "'%s' - %s"
        // gives "'a%s' - b", since only the format is scanned.
        if (next < names.size()) text += names[next++];
        ++i;
    }
    return text;
}

std::string GetErrorString(std::uint16_t code) {
    const ErrorMessage& entry = FindErrorMessage(code);
    std::vector<std::string> names;
    {
        // The names are copied under the lock; the filling and cutting then work on the copies
        // without it.
        ErrorInformationLock lock;
        for (std::uint8_t i = 0; i < entry.nameCount; ++i)
            names.push_back(ContextName(Context(), entry.names[i]));
    }
    return Cut(FillErrorText(entry.text, names), kMaxErrorText);
}

// The text comes from the context as it is now, so the names must be assigned before construction.
EVELDOREngineError::EVELDOREngineError(std::uint16_t code)
    : EVELDOREngineError(code, GetErrorString(code)) {}

EVELDOREngineError::EVELDOREngineError(std::uint16_t code, const std::string& text)
    : EDatabaseError("VELDOR Engine Error # " + std::to_string(code) + " " + text),
      errors_{TVELDORError{code, text}} {}

// Leaves the context and last code untouched, so errors raised through Check use the names
// assigned before.
void DbiError(std::uint16_t code) {
    throw EVELDOREngineError(code);
}

void Check(std::uint16_t code) {
    if (code != ec::kSuccess) DbiError(code);
}

void RaiseError(std::uint16_t code, std::string_view tableName, std::string_view fieldName,
                std::string_view indexName, std::string_view message) {
    // Context and message are made under one hold of the lock, so another
    // thread's error cannot slip in between.
    ErrorInformationLock lock;
    AssignErrorContexts(code, tableName, fieldName, indexName, message);
    DbiError(code);
}

}  // namespace veldor::engine
