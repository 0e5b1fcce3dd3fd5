// ConfigDSN, the entry point the ODBC installer library calls to add,
// configure or remove a data source of this driver. With a display and a
// parent window it shows the data-source dialog, from the dialogs module it
// loads only then; without either it works from the attribute list, as
// SQLConfigDataSource callers on Linux need. Every false answer posts an
// installer error that says why.
#include "config/config_dsn_headless.h"
#include "config/config_error.h"
#include "config/dialog_loader.h"
#include "config/dialogs_module.h"
#include "platform/display_name.h"

#include <exception>

#include <odbcinst.h>

namespace {

using namespace veldor;

constexpr char kCancelledMessage[] = "The data source dialog was cancelled";
constexpr char kUnknownRequestMessage[] = "ConfigDSN does not know this request";
constexpr char kUnexpectedFailureMessage[] = "The data source could not be configured";

bool AddOrConfigure(HWND parent, int request, const char* attributes) {
    if (parent != nullptr && platform::DisplayNamed()) {
        switch (config::ShowDataSourceDialog(request, attributes)) {
        case config::doNoDisplay:
            break;
        case config::doSaved:
            return true;
        case config::doRefused:
            return false;  // the module posted the reason
        default:
            throw config::EDataSourceRefused(ODBC_ERROR_USER_CANCELED, kCancelledMessage);
        }
    }
    config::ConfigureFromAttributes(request, attributes);
    return true;
}

bool Remove(const char* attributes) {
    config::RemoveFromAttributes(attributes);
    return true;
}

}  // namespace

extern "C" BOOL INSTAPI ConfigDSN(HWND hwndParent, WORD fRequest, LPCSTR /*lpszDriver*/,
                                  LPCSTR lpszAttributes) {
    try {
        switch (fRequest) {
        case ODBC_ADD_DSN:
        case ODBC_CONFIG_DSN:
            return AddOrConfigure(hwndParent, fRequest, lpszAttributes);
        case ODBC_REMOVE_DSN:
            return Remove(lpszAttributes);
        default:
            config::PostInstallerError(ODBC_ERROR_INVALID_REQUEST_TYPE, kUnknownRequestMessage);
            return false;
        }
    } catch (const config::EDataSourceRefused& refused) {
        config::PostInstallerError(refused.Code(), refused.what());
        return false;
    } catch (const std::exception& error) {
        // Nothing may leave the entry point; any other failure is a refused
        // request too.
        config::PostInstallerError(ODBC_ERROR_GENERAL_ERR, error.what());
        return false;
    } catch (...) {
        config::PostInstallerError(ODBC_ERROR_GENERAL_ERR, kUnexpectedFailureMessage);
        return false;
    }
}
