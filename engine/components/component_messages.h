// The texts the session and database components raise, in one place. A "%s"
// takes the name the message is about.
#pragma once

#include <string>

namespace veldor::engine {

namespace msg {
inline constexpr char kSessionNameInvalid[] = "Session name %s is not valid.";
inline constexpr char kSessionNameMissing[] = "Session name is missing.";
inline constexpr char kSessionNameExists[] = "Session name %s already exists.";
inline constexpr char kSessionActive[] = "Cannot perform this operation on an active session.";
inline constexpr char kAutoSessionActive[] =
    "Cannot perform this operation on the active auto-session.";
inline constexpr char kAutoSessionOnly[] =
    "The active auto-session can be the only active session.";
inline constexpr char kAutoSessionExists[] = "This auto-session already exists.";
inline constexpr char kDatabaseNameMissing[] = "Database name is missing.";
inline constexpr char kDatabaseNameInvalid[] = "Database name %s is not valid.";
inline constexpr char kDatabaseNameExists[] = "Database name %s already exists.";
inline constexpr char kDatabaseOpen[] = "Cannot perform this operation on an open database.";
inline constexpr char kDatabaseClosed[] = "Cannot perform this operation on a closed database.";
inline constexpr char kInTransaction[] = "Database %s already has an active transaction.";
inline constexpr char kNoTransaction[] = "Database %s has no active transaction.";
inline constexpr char kHandleOfOtherSession[] = "Database handle owned by a different session";
}  // namespace msg

// Raises EDatabaseError with `text`, its "%s" replaced by `name`.
[[noreturn]] void RaiseDatabaseError(const char* text, const std::string& name = {});

// Names compare ignoring letter case, as the components find sessions and
// databases.
bool SameComponentName(const std::string& a, const std::string& b);

}  // namespace veldor::engine
