#include "config/dialog_loader.h"

#include "config/config_error.h"

#include "config/dialogs_module.h"
#include "platform/modules/loadable_module.h"

#include <string>

#include <odbcinst.h>

namespace veldor::config {

namespace {

// Any object of this library tells where the library was loaded from.
constexpr char kLocationMark = 0;

[[noreturn]] void RefuseWithoutModule(const std::string& path, std::string reason) {
    // The loader's reasons mostly start with the path already.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    const std::string message =
        "The Veldor ODBC dialogs could not be loaded from " + path + ": " + reason;
    throw EDataSourceRefused(ODBC_ERROR_LOAD_LIB_FAILED, message);
}

// The module's function `symbol`; the module stays loaded (it is made to).
void* ModuleFunction(const char* symbol) {
    const std::string directory = platform::DirectoryOfLoadedCode(&kLocationMark);
    if (directory.empty())
        RefuseWithoutModule(kDialogsModuleFile, "the driver's directory is not known");
    const std::string path = directory + "/" + kDialogsModuleFile;
    platform::TLoadableModule module(path);
    void* function = module.Symbol(symbol);
    if (function == nullptr) RefuseWithoutModule(path, module.Error());
    return function;
}

// The picker's buffer: a data source name with its terminator.
constexpr int kDataSourceNameBuffer = 256;

}  // namespace

TDialogOutcome SelectDataSourceWithDialog(std::string& chosen) {
    auto* select = reinterpret_cast<TSelectDataSource>(ModuleFunction(kSelectDataSourceSymbol));
    char buffer[kDataSourceNameBuffer] = {};
    const int outcome = select(buffer, kDataSourceNameBuffer);
    if (outcome == doNoDisplay) return doNoDisplay;
    if (outcome != doSaved || buffer[0] == '\0') return doNotSaved;
    chosen = buffer;
    return doSaved;
}

TDialogOutcome ShowDataSourceDialog(int request, const char* attributes) {
    auto* show =
        reinterpret_cast<TShowDataSourceDialog>(ModuleFunction(kShowDataSourceDialogSymbol));
    const int outcome = show(request, attributes);
    if (outcome == doNoDisplay || outcome == doSaved || outcome == doRefused)
        return static_cast<TDialogOutcome>(outcome);
    return doNotSaved;
}

}  // namespace veldor::config
