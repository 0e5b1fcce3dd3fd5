// What the driver and the dialogs module agree on. The dialogs (and the
// windowing library under them) live in a module of their own beside the
// driver library, loaded only when ConfigDSN actually shows a dialog, so that
// clients that only query data never load a windowing library.
#pragma once

namespace veldor::config {

// The module's file name, looked for in the driver library's own directory.
inline constexpr char kDialogsModuleFile[] = "libVeldorODBCDialogs.so";

// The functions the module exports, under these names.
inline constexpr char kShowDataSourceDialogSymbol[] = "VeldorShowDataSourceDialog";
inline constexpr char kSelectDataSourceSymbol[] = "VeldorSelectDataSource";

// What the dialog came to.
enum TDialogOutcome : int {
    // No display could be opened: nothing was shown, the caller goes on
    // without a dialog.
    doNoDisplay = 0,
    // Closed with OK and the entry was written.
    doSaved = 1,
    // Cancelled or closed; nothing was written.
    doNotSaved = 2,
    // The entry was refused; nothing was written and the module posted the
    // reason as an installer error.
    doRefused = 3,
};

// Shows the data-source dialog for ConfigDSN request `request` (add or
// configure) and `attributes`, and writes the entry when it closes with OK.
// Never lets an exception out.
using TShowDataSourceDialog = int (*)(int request, const char* attributes);

// Shows the data-source picker and writes the chosen name into `buffer`
// (`bufferSize` bytes with the terminator): doSaved when one was chosen,
// doNotSaved when cancelled, doNoDisplay when no display could be opened.
using TSelectDataSource = int (*)(char* buffer, int bufferSize);

}  // namespace veldor::config
