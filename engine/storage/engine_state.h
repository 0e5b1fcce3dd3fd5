// Engine start and exit: the initialised flag, the default session and each
// thread's current session. InitializeVELDOR starts the support library
// (file pool, pools) and makes the default session; ExitVELDOR frees it and
// stops the support library, which removes this process's private directory.
// The current session belongs to the calling thread: a thread that made no
// session current works in the default session. A session is closed by the
// thread that uses it.
//
// Field expressions (minimum, maximum and default values) are checked by
// the expression layer above storage: it installs a TFieldExpressionVerifier.
// Without one, a header check reports no expression as invalid (it cannot
// tell), so nothing is ever repaired away unchecked.
#pragma once

#include <string>

namespace veldor::engine {

class TDataSession;
class TFieldDefinition;

class TFieldExpressionVerifier {
public:
    virtual ~TFieldExpressionVerifier() = default;
    virtual bool VerifyFieldExpression(const TFieldDefinition& field, const std::string& text) = 0;
};

void InitializeVELDOR();
void ExitVELDOR();
bool GetVELDORInitialized();
// Raises 10758 before InitializeVELDOR.
TDataSession& GetCurrentDataSession();
// The session InitializeVELDOR made (raises 10758 before it).
TDataSession& GetDefaultDataSession();
// This thread's current session as set (nullptr: the default session), so a
// caller can put it back.
TDataSession* GetThreadDataSession();
// nullptr or the default session: the default session.
void SetCurrentDataSession(TDataSession* session);
void StartDataSession(TDataSession*& session);
// Frees the session with its directories and passwords.
void CloseDataSession(TDataSession*& session);

// The installed verifier (nullptr: none); the caller keeps it alive.
void SetFieldExpressionVerifier(TFieldExpressionVerifier* verifier);
TFieldExpressionVerifier* GetFieldExpressionVerifier();

}  // namespace veldor::engine
