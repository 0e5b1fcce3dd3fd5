#include "config/dialog_loader.h"

#include "config/dialogs_module.h"
#include "platform/modules/loadable_module.h"

#include <string>

#include <odbcinst.h>

namespace veldor::config {

namespace {

// Any object of this library tells where the library was loaded from.
constexpr char kLocationMark = 0;

bool RefuseWithoutModule(const std::string& path, std::string reason) {
    // The loader's reasons mostly start with the path already.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    const std::string message =
        "The Veldor ODBC dialogs could not be loaded from " + path + ": " + reason;
    SQLPostInstallerError(ODBC_ERROR_LOAD_LIB_FAILED, message.c_str());
    return false;
}

}  // namespace

std::optional<bool> ShowDataSourceDialog(int request, const char* attributes) {
    const std::string directory = platform::DirectoryOfLoadedCode(&kLocationMark);
    if (directory.empty())
        return RefuseWithoutModule(kDialogsModuleFile, "the driver's directory is not known");
    const std::string path = directory + "/" + kDialogsModuleFile;
    platform::TLoadableModule module(path);
    auto* show =
        reinterpret_cast<TShowDataSourceDialog>(module.Symbol(kShowDataSourceDialogSymbol));
    if (show == nullptr) return RefuseWithoutModule(path, module.Error());
    switch (show(request, attributes)) {
    case doNoDisplay:
        return std::nullopt;
    case doSaved:
        return true;
    default:
        return false;
    }
}

}  // namespace veldor::config
