// The driver library's ConfigDSN and its dialogs module: without a parent
// window or without a display the module (and with it the windowing library)
// is never loaded; with both but no reachable display server the module steps
// aside and the attributes are used; a missing or broken module is a refused
// request with an installer error, never a crash.
#include "config/dialogs_module.h"
#include "platform/modules/loadable_module.h"
#include "tests/support/odbc_config.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <odbcinst.h>

using namespace veldor;
using namespace veldor::test;
using namespace std::string_literals;

namespace {

using TConfigDSN = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR);

// A display name no server answers to.
constexpr char kDeadDisplay[] = ":29999";

// Sets DISPLAY (or removes it) for one test.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("DISPLAY")) saved_ = old;
        if (value)
            setenv("DISPLAY", value->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    ~ScopedDisplay() {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> saved_;
};

// The shared objects mapped into this process.
std::string LoadedObjects() {
    std::ifstream maps("/proc/self/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

// The code of the installer error whose message names `text`; 0 when there
// is none. Errors of earlier calls stay on the stack until an installer
// function clears it, so every error posted is looked at.
DWORD InstallerErrorAbout(const std::string& text) {
    constexpr WORD kMaxErrors = 8;
    for (WORD i = 1; i <= kMaxErrors; ++i) {
        DWORD code = 0;
        char message[SQL_MAX_MESSAGE_LENGTH] = "";
        WORD length = 0;
        if (SQLInstallerError(i, &code, message, sizeof message, &length) != SQL_SUCCESS) break;
        if (std::string(message).find(text) != std::string::npos) return code;
    }
    return 0;
}

class DialogsModule : public ::testing::Test {
protected:
    void SetUp() override { config.Dir().WriteFile("user.odbc.ini", ""); }

    // ConfigDSN of the driver library at `path`, loaded as the installer
    // library loads it.
    TConfigDSN Load(const std::string& path) {
        driver_.emplace(path);
        auto* entry = reinterpret_cast<TConfigDSN>(driver_->Symbol("ConfigDSN"));
        EXPECT_NE(entry, nullptr) << driver_->Error();
        return entry;
    }

    PrivateOdbcConfig config;
    int parent = 0;

private:
    std::optional<platform::TLoadableModule> driver_;
};

TEST_F(DialogsModule, NoParentOrNoDisplayNeverLoadsTheDialogs) {
    const TConfigDSN configDsn = Load(DriverLibraryPath());
    ASSERT_NE(configDsn, nullptr);
    const struct {
        HWND parent;
        std::optional<std::string> display;
        const char* name;
    } cases[] = {
        {nullptr, kDeadDisplay, "a"},  // no parent window
        {&parent, std::nullopt, "b"},  // no display named
        {&parent, "", "c"},            // an empty display name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedDisplay display(c.display);
        const std::string attributes = "DSN="s + c.name + '\0' + "DataPath=/d" + '\0';
        EXPECT_TRUE(configDsn(c.parent, ODBC_ADD_DSN, "Veldor", attributes.c_str()));
        EXPECT_NE(ReadFile(config.OdbcIniPath()).find("["s + c.name + "]\nDriver=Veldor\n"),
                  std::string::npos);
    }
    const std::string loaded = LoadedObjects();
    EXPECT_EQ(loaded.find(config::kDialogsModuleFile), std::string::npos);
    EXPECT_EQ(loaded.find("libfltk"), std::string::npos);
    EXPECT_EQ(loaded.find("libX11"), std::string::npos);
}

TEST_F(DialogsModule, WithNoServerOnTheDisplayTheAttributesAreUsed) {
    const TConfigDSN configDsn = Load(DriverLibraryPath());
    ASSERT_NE(configDsn, nullptr);
    ScopedDisplay display(kDeadDisplay);
    EXPECT_TRUE(configDsn(&parent, ODBC_ADD_DSN, "Veldor", "DSN=x\0DataPath=/d\0"));
    EXPECT_EQ(ReadFile(config.OdbcIniPath()),
              "[x]\nDriver=Veldor\nDataPath=/d\nIP=\nPort=9000\nTimeout=30\n\n");
}

TEST_F(DialogsModule, AMissingOrBrokenModuleRefusesWithAnInstallerError) {
    const struct {
        const char* name;
        std::optional<std::string> moduleBytes;
    } cases[] = {
        {"missing", std::nullopt},
        {"not a shared object", "not an ELF file"},
    };
    ScopedDisplay display(kDeadDisplay);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the driver in a directory of its own, with the module
        // missing or broken beside it.
        TempDir dir;
        const auto driverCopy = dir / "libVeldorODBC.so";
        std::filesystem::copy_file(DriverLibraryPath(), driverCopy);
        if (c.moduleBytes) dir.WriteFile(config::kDialogsModuleFile, *c.moduleBytes);
        const TConfigDSN configDsn = Load(driverCopy.string());
        ASSERT_NE(configDsn, nullptr);

        EXPECT_FALSE(configDsn(&parent, ODBC_ADD_DSN, "Veldor", "DSN=x\0DataPath=/d\0"));
        const auto modulePath = std::filesystem::canonical(dir.Path()) / config::kDialogsModuleFile;
        EXPECT_EQ(InstallerErrorAbout(modulePath.string()), ODBC_ERROR_LOAD_LIB_FAILED);
        EXPECT_EQ(ReadFile(config.OdbcIniPath()), "");
    }
}

}  // namespace
