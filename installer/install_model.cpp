#include "installer/install_model.h"

#include "installer/driver_registration.h"
#include "platform/directories.h"

#include <exception>
#include <utility>

namespace veldor::installer {

namespace {

// Shown when odbcinst.ini cannot be written and the installer library gives
// no text of its own.
constexpr char kDriverListFailure[] = "The driver registration in odbcinst.ini cannot be written";

}  // namespace

TInstallModel::TInstallModel(TOdbcInstaller& installer, TMessageSink showMessage)
    : installer_(installer), showMessage_(std::move(showMessage)) {}

void TInstallModel::OkButtonClick() {
    if (uninstall_)
        Remove();
    else
        Install();
}

void TInstallModel::Install() {
    // The driver file is looked for in the directory Setup is run from, not
    // in the directory of the program.
    const std::string directory = platform::GetWorkingDirectory();
    if (const auto problem = DriverDirectoryProblem(directory)) {
        showMessage_(*problem);
        return;
    }
    if (!RegisterDriver(installer_, directory)) {
        const std::string text = installer_.InstallerError();
        showMessage_(text.empty() ? kDriverListFailure : text);
        return;
    }
    closed_ = true;
}

void TInstallModel::Remove() {
    if (UnregisterDriver(installer_))
        closed_ = true;
    else
        showMessage_(installer_.InstallerError());
}

void RunEventHandler(const std::function<void()>& handler, const TMessageSink& errorBox) {
    try {
        handler();
    } catch (const std::exception& error) {
        errorBox(error.what());
    }
}

}  // namespace veldor::installer
