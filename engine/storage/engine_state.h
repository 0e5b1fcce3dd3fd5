// Engine start and exit: the initialised flag and the current (default)
// session. InitializeVELDOR starts the support library (file pool, pools)
// and makes the current session; ExitVELDOR frees it and stops the
// support library, which removes this process's private directory.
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
void SetCurrentDataSession(TDataSession* session);
void StartDataSession(TDataSession*& session);
// Frees the session with its directories and passwords.
void CloseDataSession(TDataSession*& session);

// The installed verifier (nullptr: none); the caller keeps it alive.
void SetFieldExpressionVerifier(TFieldExpressionVerifier* verifier);
TFieldExpressionVerifier* GetFieldExpressionVerifier();

}  // namespace veldor::engine
