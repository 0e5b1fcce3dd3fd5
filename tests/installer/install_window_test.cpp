// Setup's window on a private Xvfb server: its size, captions and keys from
// the live widgets, a screenshot in build/screenshots, and OK pressed with
// Enter registering the driver.
#include "installer/install_form.h"
#include "installer/install_model.h"
#include "installer/odbc_installer.h"
#include "tests/support/form_probe.h"
#include "tests/support/odbc_config.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

#include <filesystem>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <gtest/gtest.h>

using namespace veldor::installer;
using namespace veldor::test;

namespace {

// The order matters: the X server must answer before the form can be shown, and the private
// configuration and the empty driver file must exist before OK is pressed. Each later check works
// on the same form, so the key that closes it comes last.
TEST(InstallWindow, ShowsItsControlsAndEnterRegistersTheDriver) {
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << server.Failure();
    PrivateOdbcConfig config;
    config.Dir().WriteFile("odbcinst.ini", "");
    TempDir driverDir;
    driverDir.WriteFile("libVeldorODBC.so", "");
    // The driver path comes from the current directory, which belongs to the whole process, so the
    // old one is kept here and put back on the last line.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(driverDir.Path());

    TUnixOdbcInstaller store;
    std::vector<std::string> shown;
    // Messages are collected instead of shown. An empty list after Enter means that nothing was
    // reported.
    TInstallModel model(store, [&shown](const std::string& text) { shown.push_back(text); });
    TInstallForm form(model);
    ASSERT_TRUE(ShowAndWait(form));

    EXPECT_STREQ(form.label(), "Install Veldor ODBC Driver");
    EXPECT_EQ(form.w(), 337);
    EXPECT_EQ(form.h(), 151);
    EXPECT_STREQ(form.CancelButton->label(), "Cancel");
    EXPECT_EQ(form.CancelButton->shortcut(), FL_Escape);
    EXPECT_STREQ(form.OkButton->label(), "OK");
    EXPECT_STREQ(form.Uninstall->label(), "Uninstall Driver");
    // align() holds several flags in one value, so the left flag is masked out before comparing.
    EXPECT_EQ(form.Uninstall->align() & FL_ALIGN_LEFT, FL_ALIGN_LEFT);
    EXPECT_EQ(form.Uninstall->value(), 0);
    // Three steps from Cancel visit OK and the box and come back to Cancel, so the list has four
    // entries.
    const std::vector<Fl_Widget*> tabs = {form.CancelButton, form.OkButton, form.Uninstall,
                                          form.CancelButton};
    EXPECT_EQ(WalkTabOrder(form, form.CancelButton, 3), tabs);
    EXPECT_FALSE(SaveScreenshot(form, "install_form").empty());

    PressKey(form, FL_Enter);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(model.Closed());
    EXPECT_FALSE(form.shown());
    const std::string ini = ReadFile(config.OdbcInstIniPath());
    EXPECT_NE(ini.find("Driver=" + (driverDir.Path() / "libVeldorODBC.so").string()),
              std::string::npos)
        << ini;
    std::filesystem::current_path(saved);
}

TEST(InstallWindow, EscapeClosesWithoutWriting) {
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << server.Failure();
    PrivateOdbcConfig config;
    config.Dir().WriteFile("odbcinst.ini", "");
    TUnixOdbcInstaller store;
    // A message here is itself the failure, because closing with Escape has nothing to report.
    TInstallModel model(store, [](const std::string& text) { FAIL() << text; });
    TInstallForm form(model);
    ASSERT_TRUE(ShowAndWait(form));
    PressKey(form, FL_Escape);
    EXPECT_TRUE(model.Closed());
    EXPECT_FALSE(form.shown());
    // The file was created empty above, so any byte in it now would have been written by Setup.
    EXPECT_EQ(ReadFile(config.OdbcInstIniPath()), "");
}

}  // namespace
