// TVELDORPasswordDialogModel: the logic of the password dialog ("Enter
// password") a session shows when a table needs a password nobody supplied,
// without a window. A window, where there is one, copies the edit's text in
// before each event and reads the enabled states back after it.
#pragma once

#include <string>

namespace veldor::engine {

class TVELDORSession;

class TVELDORPasswordDialogModel {
public:
    explicit TVELDORPasswordDialogModel(TVELDORSession& session) : session_(session) {}

    // The edit's text ("Password", shown masked with "*").
    const std::string& GetPassword() const { return password_; }
    void SetPassword(const std::string& text) { password_ = text; }

    bool AddEnabled() const { return !password_.empty(); }
    bool RemoveEnabled() const { return !password_.empty(); }
    bool OkEnabled() const { return !password_.empty() || added_; }

    // "&Add", "&Remove", "Re&move all": each leaves the edit focused; Add and
    // Remove clear it.
    void Add();
    void Remove();
    void RemoveAll();
    // "&OK": adds the edit's text and closes with OK (true).
    bool Ok();

private:
    TVELDORSession& session_;
    std::string password_;
    bool added_ = false;
};

}  // namespace veldor::engine
