// Holds a table password in the session for the length of one operation,
// when the session did not hold it already.
#pragma once

#include "engine/storage/data_session.h"

#include <string>

namespace veldor::engine {

class TSessionPassword {
public:
    TSessionPassword(TDataSession& session, const std::string& password, bool needed)
        : session_(session), password_(password) {
        added_ = needed && !password.empty() && !session.CheckForPassword(password);
        if (added_) session_.AddPassword(password_);
    }
    ~TSessionPassword() {
        if (added_) session_.DeletePassword(password_);
    }
    TSessionPassword(const TSessionPassword&) = delete;
    TSessionPassword& operator=(const TSessionPassword&) = delete;

private:
    TDataSession& session_;
    std::string password_;
    bool added_ = false;
};

}  // namespace veldor::engine
