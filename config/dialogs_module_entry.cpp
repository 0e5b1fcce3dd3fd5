// The entry points of the dialogs module (see dialogs_module.h); the only
// symbols the module exports.
#include "config/config_dsn_form.h"
#include "config/config_error.h"
#include "config/dialogs_module.h"
#include "config/select_dsn_form.h"
#include "platform/forms/forms.h"

#include <exception>

#include <odbcinst.h>

using namespace veldor;

extern "C" int VeldorShowDataSourceDialog(int request, const char* attributes) {
    try {
        // The windowing library ends the process when it finds no display,
        // so the display is tried first.
        if (!platform::DisplayAvailable()) return config::doNoDisplay;
        return config::ConfigureWithDialog(request, attributes) ? config::doSaved
                                                                : config::doNotSaved;
    } catch (const config::EDataSourceRefused& refused) {
        config::PostInstallerError(refused.Code(), refused.what());
        return config::doRefused;
    } catch (const std::exception& error) {
        // Nothing may cross back into the driver: any other failure is a
        // refused request too.
        config::PostInstallerError(ODBC_ERROR_GENERAL_ERR, error.what());
        return config::doRefused;
    } catch (...) {
        config::PostInstallerError(ODBC_ERROR_GENERAL_ERR, "The data source dialog failed");
        return config::doRefused;
    }
}

extern "C" int VeldorSelectDataSource(char* buffer, int bufferSize) {
    try {
        if (buffer == nullptr || bufferSize <= 0) return config::doNotSaved;
        buffer[0] = '\0';
        if (!platform::DisplayAvailable()) return config::doNoDisplay;
        const auto result =
            config::SelectDataSource(buffer, static_cast<std::size_t>(bufferSize), nullptr);
        return result == platform::mrOk ? config::doSaved : config::doNotSaved;
    } catch (...) {
        // Nothing may cross back into the driver.
        return config::doNotSaved;
    }
}
