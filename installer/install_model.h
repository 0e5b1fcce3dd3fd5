// The logic of Setup's window: the "Uninstall Driver" box, what OK and Cancel
// do, and whether the window closes. The window (TInstallForm) and the
// headless --install/--uninstall run both drive this class; message boxes go
// to the sink they pass in.
#pragma once

#include "installer/odbc_installer.h"

#include <functional>
#include <string>

namespace veldor::installer {

using TMessageSink = std::function<void(const std::string&)>;

class TInstallModel {
public:
    TInstallModel(TOdbcInstaller& installer, TMessageSink showMessage);
    virtual ~TInstallModel() = default;

    bool GetUninstall() const { return uninstall_; }
    void SetUninstall(bool checked) { uninstall_ = checked; }

    // Registers the driver from the current directory, or removes it when
    // Uninstall is checked; closes the window on success. A failed removal
    // shows the installer's error text and keeps the window open. Registry
    // errors raise ERegistryException (see RunEventHandler).
    void OkButtonClick();
    void CancelButtonClick() { closed_ = true; }

    bool Closed() const { return closed_; }

private:
    void Install();
    void Remove();

    TOdbcInstaller& installer_;
    TMessageSink showMessage_;
    bool uninstall_ = false;
    bool closed_ = false;
};

// Runs one event handler as the application does: an exception that leaves
// the handler is shown in the error box and the program goes on.
void RunEventHandler(const std::function<void()>& handler, const TMessageSink& errorBox);

}  // namespace veldor::installer
