// ConfigDSN's way to its dialog: loads the dialogs module from the driver
// library's own directory and lets it show the data-source dialog.
#pragma once

#include "config/dialogs_module.h"

#include <string>

namespace veldor::config {

// What the dialog for `request` and `attributes` came to (doNoDisplay when
// no display could be opened, so that the caller works without a dialog).
// A module that is missing or cannot be loaded raises EDataSourceRefused.
TDialogOutcome ShowDataSourceDialog(int request, const char* attributes);

// The data-source picker: doSaved with `chosen` set, doNotSaved when
// cancelled, doNoDisplay when no display could be opened. A module that is
// missing or cannot be loaded raises EDataSourceRefused.
TDialogOutcome SelectDataSourceWithDialog(std::string& chosen);

}  // namespace veldor::config
