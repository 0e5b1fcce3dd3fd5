// The entry point of the dialogs module (see dialogs_module.h); the only
// symbol the module exports.
#include "config/config_dsn_form.h"
#include "config/dialogs_module.h"
#include "platform/forms/forms.h"

using namespace veldor;

extern "C" int VeldorShowDataSourceDialog(int request, const char* attributes) {
    try {
        // The windowing library ends the process when it finds no display,
        // so the display is tried first.
        if (!platform::DisplayAvailable()) return config::doNoDisplay;
        return config::ConfigureWithDialog(request, attributes) ? config::doSaved
                                                                : config::doNotSaved;
    } catch (...) {
        // An over-long name or value, or any other failure, is a refused
        // request; nothing may cross back into the driver.
        return config::doNotSaved;
    }
}
