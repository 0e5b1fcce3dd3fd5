/*
 * Holds the engine's process-wide state and a per-thread pointer to the current session.
 * InitializeVELDOR must run before either session getter that returns a reference, as both raise
 * an error otherwise. A null thread pointer stands for the default session, which the state owns;
 * sessions from StartDataSession belong to the caller until CloseDataSession.
 */
#include "engine/storage/engine_state.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/support_functions.h"

#include <memory>

namespace veldor::engine {

namespace {

struct TEngineState {
    bool initialized = false;
    std::unique_ptr<TDataSession> defaultSession;
    // Not owned, and not reset by ExitVELDOR.
    TFieldExpressionVerifier* verifier = nullptr;
};

// Each thread has its own current session (none: the default session), so
// two threads working in two sessions never switch each other's.
thread_local TDataSession* tCurrentSession = nullptr;

TEngineState& State() {
    static TEngineState state;
    return state;
}

}  // namespace

void InitializeVELDOR() {
    TEngineState& state = State();
    if (state.initialized) return;
    InitializeSupportFunctions();
    state.defaultSession = std::make_unique<TDataSession>();
    tCurrentSession = nullptr;
    // Set last, so if a step above throws, the engine still counts as not initialised.
    state.initialized = true;
}

void ExitVELDOR() {
    TEngineState& state = State();
    if (!state.initialized) return;
    state.initialized = false;
    tCurrentSession = nullptr;
    // The session goes before the support functions stop, the reverse of the order at start.
    state.defaultSession.reset();
    ExitSupportFunctions();
}

bool GetVELDORInitialized() {
    return State().initialized;
}

TDataSession& GetCurrentDataSession() {
    TEngineState& state = State();
    if (!state.initialized) RaiseError(ec::kNotInitialized);
    return tCurrentSession != nullptr ? *tCurrentSession : *state.defaultSession;
}

TDataSession& GetDefaultDataSession() {
    TEngineState& state = State();
    if (!state.initialized) RaiseError(ec::kNotInitialized);
    return *state.defaultSession;
}

TDataSession* GetThreadDataSession() {
    return tCurrentSession;
}

void SetCurrentDataSession(TDataSession* session) {
    TEngineState& state = State();
    // Storing null for the default session keeps no pointer to it, so the thread finds the new one
    // after an exit and a fresh start.
    tCurrentSession = session == state.defaultSession.get() ? nullptr : session;
}

// The new session does not become current; that takes a SetCurrentDataSession call.
void StartDataSession(TDataSession*& session) {
    session = new TDataSession();
}

void CloseDataSession(TDataSession*& session) {
    if (session == nullptr) return;
    TEngineState& state = State();
    if (tCurrentSession == session) tCurrentSession = nullptr;
    // The default session belongs to its unique_ptr, so deleting it here would free it twice; only
    // the caller's pointer is cleared.
    if (session != state.defaultSession.get()) delete session;
    session = nullptr;
}

void SetFieldExpressionVerifier(TFieldExpressionVerifier* verifier) {
    State().verifier = verifier;
}

TFieldExpressionVerifier* GetFieldExpressionVerifier() {
    return State().verifier;
}

}  // namespace veldor::engine
