/*
 * Passes the password in the edit on to the session and tracks whether one was added, which
 * decides when OK may close the dialog.
 */
#include "engine/components/password_dialog_model.h"

#include "engine/components/veldor_session.h"

namespace veldor::engine {

void TVELDORPasswordDialogModel::Add() {
    if (!AddEnabled()) return;
    session_.AddPassword(password_);
    // Keeps OK enabled although the edit is now empty.
    added_ = true;
    password_.clear();
}

void TVELDORPasswordDialogModel::Remove() {
    if (!RemoveEnabled()) return;
    session_.RemovePassword(password_);
    password_.clear();
}

void TVELDORPasswordDialogModel::RemoveAll() {
    session_.RemoveAllPasswords();
}

bool TVELDORPasswordDialogModel::Ok() {
    if (!OkEnabled()) return false;
    session_.AddPassword(password_);
    return true;
}

}  // namespace veldor::engine
