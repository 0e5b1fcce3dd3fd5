// ConfigDSN's way to its dialog: loads the dialogs module from the driver
// library's own directory and lets it show the data-source dialog.
#pragma once

#include <optional>

namespace veldor::config {

// The dialog's answer for `request` and `attributes`: whether the entry was
// written. Nothing when no display could be opened, so that the caller works
// without a dialog. When the module is missing or cannot be loaded the answer
// is false and the reason is posted as an installer error.
std::optional<bool> ShowDataSourceDialog(int request, const char* attributes);

}  // namespace veldor::config
