// Why ConfigDSN refused a request. Every refusal is raised as
// EDataSourceRefused with one of the installer library's error codes, and
// ConfigDSN posts it (SQLPostInstallerError) so that SQLInstallerError can
// tell the caller why the answer was false.
#pragma once

#include <stdexcept>
#include <string>

namespace veldor::config {

class EDataSourceRefused : public std::runtime_error {
public:
    // `code` is one of the ODBC_ERROR_* codes of odbcinst.h.
    EDataSourceRefused(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// Posts `message` under `code` to the installer library's error queue. Any
// later read of the configuration files empties that queue, so this is the
// last thing a refused request does.
void PostInstallerError(int code, const std::string& message);

}  // namespace veldor::config
