// Setup: registers the Veldor driver with unixODBC from the current directory,
// or removes the registration. Without arguments it shows its window;
// "--install" and "--uninstall" do the same work as OK with the box unchecked
// or checked, without a display, writing the message box's text to stderr.
#include "installer/driver_registration.h"
#include "installer/install_form.h"
#include "installer/install_model.h"
#include "installer/odbc_installer.h"
#include "platform/directories.h"
#include "platform/forms/forms.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace veldor;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: Setup [--install | --uninstall]\n"
    "  Registers libVeldorODBC.so in the current directory as the ODBC driver\n"
    "  \"Veldor\", or removes the registration. Without an option a window asks.\n";

int RunHeadless(bool uninstall) {
    installer::TUnixOdbcInstaller store;
    bool failed = false;
    const installer::TMessageSink print = [&failed](const std::string& text) {
        failed = true;
        std::fprintf(stderr, "Setup: %s\n", text.c_str());
    };
    installer::TInstallModel model(store, print);
    model.SetUninstall(uninstall);
    installer::RunEventHandler([&model] { model.OkButtonClick(); }, print);
    if (failed || !model.Closed()) return kExitFailure;
    if (uninstall)
        std::printf("Removed the Veldor driver\n");
    else
        std::printf("Registered the Veldor driver: %s\n",
                    installer::DriverPath(platform::GetWorkingDirectory()).c_str());
    return kExitSuccess;
}

int RunWindow() {
    if (!platform::DisplayAvailable()) {
        std::fprintf(stderr, "Setup: no display; use --install or --uninstall\n%s", kUsage);
        return kExitUsage;
    }
    installer::TUnixOdbcInstaller store;
    installer::TInstallModel model(store, platform::ShowMessage);
    installer::TInstallForm form(model);
    form.Run();
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return RunWindow();
    if (argc == 2 && std::strcmp(argv[1], "--install") == 0) return RunHeadless(false);
    if (argc == 2 && std::strcmp(argv[1], "--uninstall") == 0) return RunHeadless(true);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
