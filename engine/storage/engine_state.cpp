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
    TDataSession* currentSession = nullptr;
    TFieldExpressionVerifier* verifier = nullptr;
};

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
    state.currentSession = state.defaultSession.get();
    state.initialized = true;
}

void ExitVELDOR() {
    TEngineState& state = State();
    if (!state.initialized) return;
    state.initialized = false;
    state.currentSession = nullptr;
    state.defaultSession.reset();
    ExitSupportFunctions();
}

bool GetVELDORInitialized() {
    return State().initialized;
}

TDataSession& GetCurrentDataSession() {
    TEngineState& state = State();
    if (!state.initialized || state.currentSession == nullptr) RaiseError(ec::kNotInitialized);
    return *state.currentSession;
}

void SetCurrentDataSession(TDataSession* session) {
    TEngineState& state = State();
    state.currentSession = session != nullptr ? session : state.defaultSession.get();
}

void StartDataSession(TDataSession*& session) {
    session = new TDataSession();
}

void CloseDataSession(TDataSession*& session) {
    if (session == nullptr) return;
    TEngineState& state = State();
    if (state.currentSession == session) state.currentSession = state.defaultSession.get();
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
