// ConfigDSN, the entry point the ODBC installer library calls to add,
// configure or remove a data source of this driver. With a display and a
// parent window it shows the data-source dialog, from the dialogs module it
// loads only then; without either it works from the attribute list, as
// SQLConfigDataSource callers on Linux need. Every failure is reported only as
// a false result.
#include "config/config_dsn_headless.h"
#include "config/data_source_store.h"
#include "config/dialog_loader.h"
#include "config/dsn_attributes.h"
#include "platform/display_name.h"

#include <odbcinst.h>

namespace {

using namespace veldor;

bool AddOrConfigure(HWND parent, int request, const char* attributes) {
    if (parent != nullptr && platform::DisplayNamed()) {
        if (const auto saved = config::ShowDataSourceDialog(request, attributes)) return *saved;
    }
    return config::ConfigureFromAttributes(request, attributes);
}

bool Remove(const char* attributes) {
    const auto name = config::ExtractDSNName(attributes);
    return name && config::RemoveDataSource(*name);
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
            return false;
        }
    } catch (...) {
        // Nothing may leave the entry point; an over-long name or value, or
        // any other failure, is a refused request.
        return false;
    }
}
