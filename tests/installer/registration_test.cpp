// Registering and removing the driver through TInstallModel, as Setup's OK
// and Cancel buttons do, against a private odbcinst.ini.
#include "installer/driver_registration.h"
#include "installer/install_model.h"
#include "installer/odbc_installer.h"
#include "tests/support/odbc_config.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::installer;
using namespace veldor::test;
namespace fs = std::filesystem;

namespace {

// The real store, counting the removals Setup asks for.
class TCountingInstaller : public TUnixOdbcInstaller {
public:
    // Counts the call before passing it on, so a removal that fails is counted too. The usage
    // count goes through by reference, and the caller sees what the real store put there.
    bool RemoveDriver(const std::string& name, bool removeDataSources,
                      std::uint32_t& usageCount) override {
        ++removeCalls;
        EXPECT_TRUE(removeDataSources);
        return TUnixOdbcInstaller::RemoveDriver(name, removeDataSources, usageCount);
    }
    int removeCalls = 0;
};

// Runs the test body from a directory of its own; the driver path Setup
// writes is taken from there.
class ScopedWorkingDirectory {
public:
    // The old directory is saved in the initializer, before the body changes it. A path that
    // cannot be entered throws from here, and the directory stays as it was.
    explicit ScopedWorkingDirectory(const fs::path& path) : saved_(fs::current_path()) {
        fs::current_path(path);
    }
    // Runs on every way out of the scope, also after a failed ASSERT, so the next test starts from
    // the directory this one found.
    ~ScopedWorkingDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// Each test gets a fresh fixture, so the configuration files, both directories and the removal
// count start anew and no test depends on another.
class Registration : public ::testing::Test {
protected:
    // Both directories hold a file of the same name, so a test that moves from one to the other
    // changes the path and nothing else.
    void SetUp() override {
        WriteInstallerIni("");
        // Setup registers only a driver file that is there.
        firstDir.WriteFile("libVeldorODBC.so", "");
        secondDir.WriteFile("libVeldorODBC.so", "");
    }

    // Replaces the whole file, so a test can also call it midway to set the state for its next
    // press.
    void WriteInstallerIni(const std::string& text) {
        config.Dir().WriteFile("odbcinst.ini", text);
    }
    std::string InstallerIni() const { return ReadFile(config.OdbcInstIniPath()); }

    // Presses OK with the box set as given; returns the messages shown.
    std::vector<std::string> PressOk(bool uninstall) {
        std::vector<std::string> shown;
        // The same sink goes to the model and to the event handler, so a message the model shows
        // and one made from an exception end up in one list.
        const TMessageSink box = [&shown](const std::string& text) { shown.push_back(text); };
        // A new model for each press: what carries over from one press to the next is the store
        // and the files, as between two runs of Setup.
        TInstallModel model(store, box);
        model.SetUninstall(uninstall);
        RunEventHandler([&model] { model.OkButtonClick(); }, box);
        // The model ends with this function, so its state is copied to the fixture for the test to
        // check.
        closed = model.Closed();
        return shown;
    }

    // The exact text of a registered driver, with key order and closing blank line. For /d and "1"
    // it is the section header, Driver and Setup both naming /d/libVeldorODBC.so, UsageCount=1 and
    // an empty line. Tests compare the whole file with it, so a stray key or a second section
    // fails them.
    static std::string RegisteredIni(const fs::path& dir, const std::string& count) {
        const std::string path = (dir / "libVeldorODBC.so").string();
        return "[Veldor]\nDriver=" + path + "\nSetup=" + path + "\nUsageCount=" + count + "\n\n";
    }

    // Declared before the store, so it is set up first and taken down last: the store exists only
    // while the private configuration is in place.
    PrivateOdbcConfig config;
    TCountingInstaller store;
    TempDir firstDir;
    TempDir secondDir;
    // Whether the model of the latest PressOk call closed.
    bool closed = false;
};

TEST_F(Registration, InstallingTwiceKeepsOneEntryTheSamePathsAndTheFirstCount) {
    ScopedWorkingDirectory in(firstDir.Path());
    EXPECT_TRUE(PressOk(false).empty());
    EXPECT_TRUE(closed);
    const std::string once = InstallerIni();
    EXPECT_EQ(once, RegisteredIni(firstDir.Path(), "1"));
    EXPECT_TRUE(PressOk(false).empty());
    // The count stays 1 where counting each install would give 2, and comparing the whole file
    // also rules out a second section.
    EXPECT_EQ(InstallerIni(), once);
}

TEST_F(Registration, InstallingFromAnotherDirectoryRewritesBothPathsAndKeepsTheCount) {
    {
        // The inner block puts the old directory back before the second one is entered, so the two
        // guards do not overlap.
        ScopedWorkingDirectory in(firstDir.Path());
        PressOk(false);
    }
    // A count the Driver Manager raised meanwhile is written back unchanged.
    WriteInstallerIni(RegisteredIni(firstDir.Path(), "7"));
    ScopedWorkingDirectory in(secondDir.Path());
    PressOk(false);
    // Both paths now lie in the second directory, while the 7 is neither reset to 1 nor raised to
    // 8.
    EXPECT_EQ(InstallerIni(), RegisteredIni(secondDir.Path(), "7"));
}

TEST_F(Registration, AUsageCountThatIsNotACountStopsTheInstallWithTheRegistryError) {
    // The count is a 32-bit unsigned number. "4294967296" is one more than its largest value,
    // 4294967295; "-1" is below zero, "abc" and "" hold no digits, and "12x" has text after them.
    for (const std::string bad : {"abc", "-1", "4294967296", "", "12x"}) {
        SCOPED_TRACE("UsageCount=" + bad);
        // The section starts with the count alone, so the Driver and Setup lines found below come
        // from this press.
        WriteInstallerIni("[Veldor]\nUsageCount=" + bad + "\n");
        ScopedWorkingDirectory in(firstDir.Path());
        EXPECT_EQ(PressOk(false), std::vector<std::string>{"Invalid data type for 'UsageCount'"});
        // An install that ends in an error leaves the window open.
        EXPECT_FALSE(closed);
        // The values written before the count stay.
        const std::string ini = InstallerIni();
        EXPECT_NE(ini.find("Driver=" + (firstDir.Path() / "libVeldorODBC.so").string()),
                  std::string::npos)
            << ini;
        EXPECT_NE(ini.find("Setup=" + (firstDir.Path() / "libVeldorODBC.so").string()),
                  std::string::npos)
            << ini;
    }
}

TEST_F(Registration, RemovingWithAUsageCountOfThreeRemovesThreeTimes) {
    // One press must bring the count from 3 down to nothing. No directory is entered here, because
    // the removal goes by the driver's name and not by a path.
    WriteInstallerIni(RegisteredIni(firstDir.Path(), "3"));
    EXPECT_TRUE(PressOk(true).empty());
    EXPECT_EQ(store.removeCalls, 3);
    EXPECT_TRUE(closed);
    // Both the driver's section and its driver list entry are gone.
    EXPECT_EQ(InstallerIni().find("Veldor"), std::string::npos) << InstallerIni();
}

TEST_F(Registration, TheLastRemovalTakesTheDriversDataSourcesAndAnEmptyDriverList) {
    // The last data source in the user's file names the driver by this path, so it must be the one
    // in the registered section.
    const std::string path = (firstDir.Path() / "libVeldorODBC.so").string();
    // Data sources name the driver by its name (any letter case) or its file.
    const std::string userIni =
        "[mine]\nDriver=Veldor\nDataPath=/m\n\n[other]\nDriver=PostgreSQL\n\n"
        "[byPath]\nDriver=" + path + "\n\n";
    // The lower-case name must match the registered "Veldor", while [keep] names another driver
    // and has to survive.
    const std::string systemIni = "[sys]\nDriver=veldor\n\n[keep]\nDriver=Other\n\n";
    const struct {
        const char* name;
        std::string installerIni;
        std::string installerAfter;
    } cases[] = {
        // An earlier installer's driver list goes with its last entry ...
        {"list of one", "[ODBC Drivers]\nVeldor=Installed\n\n" + RegisteredIni(firstDir.Path(), "1"),
         ""},
        // ... and keeps the entries of other drivers.
        {"list of two",
         "[ODBC Drivers]\nVeldor=Installed\nOther=Installed\n\n" +
             RegisteredIni(firstDir.Path(), "2") + "[Other]\nDriver=/o.so\n\n",
         "[ODBC Drivers]\nOther=Installed\n\n[Other]\nDriver=/o.so\n\n"},
    };
    // The second case starts with a count of 2, so its data sources have to be gone after two
    // removals within one press, just as after one in the first case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three files are written again for each case, because the removal before has taken
        // entries out of them.
        WriteInstallerIni(c.installerIni);
        config.Dir().WriteFile("user.odbc.ini", userIni);
        config.Dir().WriteFile("odbc.ini", systemIni);
        EXPECT_TRUE(PressOk(true).empty());
        EXPECT_TRUE(closed);
        EXPECT_EQ(InstallerIni(), c.installerAfter);
        // [mine] goes by its name and [byPath] by its file. [other] stays, with its own blank line
        // and none left over from its neighbours.
        EXPECT_EQ(ReadFile(config.OdbcIniPath()), "[other]\nDriver=PostgreSQL\n\n");
        EXPECT_EQ(ReadFile(config.Dir() / "odbc.ini"), "[keep]\nDriver=Other\n\n");
    }
}

TEST_F(Registration, InstallingTakesOurEntryOutOfAnEarlierDriverList) {
    WriteInstallerIni("[ODBC Drivers]\nVeldor=Installed\n\n");
    ScopedWorkingDirectory in(firstDir.Path());
    EXPECT_TRUE(PressOk(false).empty());
    // The file equals the new section alone, so the list's header went along with its last entry.
    EXPECT_EQ(InstallerIni(), RegisteredIni(firstDir.Path(), "1"));
}

TEST_F(Registration, RemovingAnUnregisteredDriverShowsTheInstallerErrorAndStaysOpen) {
    EXPECT_EQ(PressOk(true),
              std::vector<std::string>{"Component not found: the Veldor driver is not registered"});
    // The failed first call ends the removal; it is not tried again.
    EXPECT_EQ(store.removeCalls, 1);
    EXPECT_FALSE(closed);
}

TEST_F(Registration, CancelWritesNothingWhateverTheBoxSays) {
    WriteInstallerIni(RegisteredIni(firstDir.Path(), "2"));
    const std::string before = InstallerIni();
    // The second directory differs from the registered one, so an install run by mistake would
    // change both paths and show up in the comparison below.
    ScopedWorkingDirectory in(secondDir.Path());
    for (const bool uninstall : {false, true}) {
        // Any message fails the test, for either state of the box.
        TInstallModel model(store, [](const std::string& text) { FAIL() << text; });
        model.SetUninstall(uninstall);
        model.CancelButtonClick();
        EXPECT_TRUE(model.Closed());
    }
    EXPECT_EQ(InstallerIni(), before);
    EXPECT_EQ(store.removeCalls, 0);
}

// A store that refuses writes of one key, for the failures the real file
// rarely shows.
class TRefusingInstaller : public TOdbcInstaller {
public:
    explicit TRefusingInstaller(std::string refusedKey) : refusedKey_(std::move(refusedKey)) {}
    bool WriteString(const std::string&, const std::string& key, const std::string&) override {
        // A refused key is left out of the list, so the list holds the accepted keys in the order
        // they were written.
        if (key == refusedKey_) return false;
        written.push_back(key);
        return true;
    }
    // Reports no stored value for any key, so a registration finds no earlier usage count.
    std::optional<std::string> ReadString(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool RemoveDriver(const std::string&, bool, std::uint32_t&) override { return false; }
    void RemoveFromDriverList(const std::string&) override {}
    // The text that the message check at the end of the test below expects.
    std::string InstallerError() override { return "store is read-only"; }
    std::vector<std::string> written;

private:
    std::string refusedKey_;
};

TEST(RegistrationFailures, AFailedWriteNamesTheValueAndAnUnwritableStoreWritesNothing) {
    TRefusingInstaller refusesSetup("Setup");
    // The inner handler checks the text and throws again; without that, the outer macro would see
    // no exception and fail.
    EXPECT_THROW(
        {
            try {
                RegisterDriver(refusesSetup, "/opt/veldor");
            } catch (const ERegistryException& error) {
                EXPECT_STREQ(error.what(), "Failed to set data for 'Setup'");
                throw;
            }
        },
        ERegistryException);
    // Driver is written before Setup, and the refused Setup ends the registration before any later
    // key is written.
    EXPECT_EQ(refusesSetup.written, (std::vector<std::string>{"Driver"}));

    TempDir driverDir;
    driverDir.WriteFile("libVeldorODBC.so", "");
    ScopedWorkingDirectory in(driverDir.Path());
    // Driver is the first key, so refusing it stops the registration with nothing stored.
    TRefusingInstaller refusesAll("Driver");
    std::vector<std::string> shown;
    TInstallModel model(refusesAll, [&shown](const std::string& text) { shown.push_back(text); });
    // Called directly and not through RunEventHandler, so the model itself has to show the error.
    // The text is the store's own, not the "Failed to set data" message of the first half.
    model.OkButtonClick();
    EXPECT_TRUE(refusesAll.written.empty());
    EXPECT_EQ(shown, std::vector<std::string>{"store is read-only"});
    EXPECT_FALSE(model.Closed());
}

}  // namespace
