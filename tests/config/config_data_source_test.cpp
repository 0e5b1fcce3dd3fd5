// ConfigDSN as unixODBC reaches it: Setup registers the driver (with its
// "Setup" path), then SQLConfigDataSource loads the driver library and calls
// ConfigDSN without a window. Every request is checked against the exact
// bytes of odbc.ini (user and system) and odbcinst.ini afterwards, and every
// refusal against the reason SQLInstallerError gives.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <odbcinst.h>

using namespace veldor::test;
using namespace std::string_literals;

namespace {

// The first installer error: its code and text, or code 0 when there is none.
struct InstallerErrorRecord {
    DWORD code = 0;
    std::string message;
};

// Reads record 1 of the installer's error list. When there is none, the return code is neither
// success value and the result is an empty record with code 0, which the tests take as "no error".
InstallerErrorRecord FirstInstallerError() {
    InstallerErrorRecord record;
    char message[1024] = {};
    WORD length = 0;
    // One byte less than the buffer is offered, so the zero-filled array keeps a terminator
    // whatever the length of the text.
    const RETCODE rc = SQLInstallerError(1, &record.code, message, sizeof message - 1, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return {};
    record.message = message;
    return record;
}

class ConfigDataSource : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts empty, so that the registration made by Setup is the only one in the file.
        config.Dir().WriteFile("odbcinst.ini", "");
        const std::string driverDir =
            std::filesystem::path(DriverLibraryPath()).parent_path().string();
        // Setup runs from the directory of the driver library, with quotes around the paths so
        // that spaces in them do not split the command.
        const auto setup =
            RunCommand("cd '" + driverDir + "' && '" + BuildBinDir() + "/Setup' --install");
        // The output is shown on failure, since without a registered driver no request in these
        // tests can work.
        ASSERT_EQ(setup.exitCode, 0) << setup.output;
    }

    // The files are read directly rather than through the ODBC library, so the tests see the bytes
    // on disk.
    std::string UserIni() const { return ReadFile(config.OdbcIniPath()); }
    std::string SystemIni() const { return ReadFile(config.Dir() / "odbc.ini"); }
    std::string InstallerIni() const { return ReadFile(config.OdbcInstIniPath()); }

    PrivateOdbcConfig config;
};

TEST_F(ConfigDataSource, AddsAndRemovesThroughTheRegisteredSetupPath) {
    config.Dir().WriteFile("user.odbc.ini", "");
    // An attribute list ends with an empty string: the written \0 closes the last attribute, and
    // the literal's own terminator closes the list.
    ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "Veldor", "DSN=x\0DataPath=/d\0"));
    // Only DataPath was given, so IP is written empty and Port and Timeout get 9000 and 30.
    EXPECT_EQ(UserIni(), "[x]\nDriver=Veldor\nDataPath=/d\nIP=\nPort=9000\nTimeout=30\n\n");
    // The platform's own tool must list the new source too, not just find the text in the file.
    const auto listed = RunCommand("odbcinst -q -s");
    EXPECT_EQ(listed.output, "[x]\n");

    EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, "Veldor", "DSN=x\0"));
    EXPECT_EQ(UserIni().find("[x]"), std::string::npos);
}

// A stored value longer than any working buffer of the driver.
const std::string kLongValue(900, 'v');

// How the installer library writes the files back: comments dropped, no
// spaces around "=".
const std::string kUserKeep = "[keep]\nDriver=Veldor\nDescription=Sales figures\nDataPath=/k\n"
                              "Notes=" + kLongValue + "\nPort=9000\n\n";
// A source that belongs to another driver; it must survive each request unchanged.
const std::string kUserOther = "[other]\nDriver=PostgreSQL\n\n";
// Owner is a key the add requests never write themselves; configuring this source has to keep it.
const std::string kSystemSys = "[sys]\nDriver=Veldor\nDataPath=/s\nOwner=ops\n\n";
// What the tests write: the same with a comment that any rewrite would drop,
// so "unchanged" means "not written at all".
const std::string kUserStart = "# written by hand\n" + kUserKeep + kUserOther;
// The system store gets its own comment line, so that an unwanted rewrite shows there as well.
const std::string kSystemStart = "# written by hand\n" + kSystemSys;

// Stands in the table of cases for "the same bytes as at the start", and is replaced by the
// starting text when results are compared.
constexpr char kUnchanged[] = "unchanged";

// Each case starts from the same two files, makes one request and compares both stores, the error
// and the driver registration. A refused request must leave even the comment line in place, while
// an accepted one rewrites only the store it addresses.
TEST_F(ConfigDataSource, EveryRequestWritesExactlyWhatItMayOrNothingWithAReason) {
    const struct {
        const char* name;
        WORD request;
        // A std::string because the list contains zero bytes; the cases use the s suffix, as a
        // plain literal would be cut at the first of them.
        std::string attributes;
        DWORD error;          // 0: the request succeeds
        std::string message;  // part of the reason given
        std::string userAfter;
        std::string systemAfter;
    } cases[] = {
        // Injection through a value, a name, into either store.
        {"section through a value", ODBC_ADD_DSN,
         "DSN=inj\0Timeout=30\n[evil]\nDriver=/tmp/evil.so\0"s, ODBC_ERROR_INVALID_KEYWORD_VALUE,
         "control character", kUnchanged, kUnchanged},
        {"second Driver key", ODBC_ADD_DSN, "DSN=inj\0DataPath=/d\nDriver=/tmp/evil.so\0"s,
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "control character", kUnchanged, kUnchanged},
        {"system store", ODBC_ADD_SYS_DSN, "DSN=inj\0DataPath=/d\r\nDriver=/tmp/evil.so\0"s,
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "control character", kUnchanged, kUnchanged},
        {"configure", ODBC_CONFIG_DSN, "DSN=keep\0IP=1\n[evil]\0"s,
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "control character", kUnchanged, kUnchanged},
        {"ignored key", ODBC_ADD_DSN, "DSN=inj\0Description=a\x1b[31m\0"s,
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "control character", kUnchanged, kUnchanged},
        {"name with a line break", ODBC_ADD_DSN, "DSN=a\nb\0DataPath=/d\0"s,
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "control character", kUnchanged, kUnchanged},
        {"name with DEL", ODBC_ADD_DSN, "DSN=ab\x7f\0"s, ODBC_ERROR_INVALID_KEYWORD_VALUE,
         "control character", kUnchanged, kUnchanged},
        {"name with brackets", ODBC_ADD_DSN, "DSN=[evil]\0"s, ODBC_ERROR_INVALID_DSN, "\"[\"",
         kUnchanged, kUnchanged},
        {"name with a bracket", ODBC_ADD_SYS_DSN, "DSN=a]b\0"s, ODBC_ERROR_INVALID_DSN, "\"]\"",
         kUnchanged, kUnchanged},
        {"removal of a broken name", ODBC_REMOVE_DSN, "DSN=a\nb\0"s,
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "control character", kUnchanged, kUnchanged},
        // Refusals and non-events.
        {"name over the store's limit", ODBC_ADD_DSN, "DSN=" + std::string(40, 'n') + '\0',
         ODBC_ERROR_INVALID_DSN, "not a valid data source name", kUnchanged, kUnchanged},
        {"no name", ODBC_ADD_DSN, "DataPath=/d\0"s, ODBC_ERROR_INVALID_DSN, "no data source",
         kUnchanged, kUnchanged},
        {"value too long", ODBC_CONFIG_DSN, "DSN=keep\0IP=" + std::string(120, '1') + '\0',
         ODBC_ERROR_INVALID_KEYWORD_VALUE, "longer than 119", kUnchanged, kUnchanged},
        {"remove what is not there", ODBC_REMOVE_DSN, "DSN=nothere\0"s, ODBC_ERROR_INVALID_DSN,
         "\"nothere\" does not exist", kUnchanged, kUnchanged},
        {"remove a system source from the user store", ODBC_REMOVE_DSN, "DSN=sys\0"s,
         ODBC_ERROR_INVALID_DSN, "does not exist", kUnchanged, kUnchanged},
        {"remove without a name", ODBC_REMOVE_DSN, "DataPath=/k\0"s, ODBC_ERROR_INVALID_DSN,
         "no data source", kUnchanged, kUnchanged},
        {"configure what is not there", ODBC_CONFIG_DSN, "DSN=nothere\0Port=1\0"s,
         ODBC_ERROR_INVALID_DSN, "does not exist", kUnchanged, kUnchanged},
        // A configure changes its keys and keeps every other key and value.
        {"configure", ODBC_CONFIG_DSN, "Port=9200\0dsn=keep\0"s, 0, "",
         "[keep]\nDriver=Veldor\nDescription=Sales figures\nDataPath=/k\nNotes=" + kLongValue +
             "\nPort=9200\n\n" + kUserOther,
         kUnchanged},
        {"configure adds a key", ODBC_CONFIG_SYS_DSN, "DSN=SYS\0IP=10.0.0.2\0"s, 0, "", kUnchanged,
         "[sys]\nDriver=Veldor\nDataPath=/s\nOwner=ops\nIP=10.0.0.2\n\n"},
        // The list that adds also removes: any letter case, any position.
        {"add", ODBC_ADD_DSN, "DataPath=/n\0dsn=new\0"s, 0, "",
         kUserKeep + kUserOther + "[new]\nDriver=Veldor\nDataPath=/n\nIP=\nPort=9000\nTimeout=30\n\n",
         kUnchanged},
        {"remove", ODBC_REMOVE_DSN, "DataPath=/n\0dsn=keep\0"s, 0, "", kUserOther, kUnchanged},
        {"remove from the system store", ODBC_REMOVE_SYS_DSN, "DSN=sys\0"s, 0, "", kUnchanged,
         ""},
    };
    // Taken after Setup has registered the driver. No request on a data source may alter that
    // registration.
    const std::string installerBefore = InstallerIni();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written again for each case, so the cases do not depend on their order.
        config.Dir().WriteFile("user.odbc.ini", kUserStart);
        config.Dir().WriteFile("odbc.ini", kSystemStart);
        // Each case ends its last attribute with a zero; this one adds the empty string that ends
        // the list.
        const std::string attributes = c.attributes + '\0';
        EXPECT_EQ(SQLConfigDataSource(nullptr, c.request, "Veldor", attributes.c_str()),
                  c.error == 0);
        // Read straight after the request, before another installer call can replace the error
        // list. An accepted request must leave none, which shows as code 0.
        const InstallerErrorRecord error = FirstInstallerError();
        EXPECT_EQ(error.code, c.error) << error.message;
        // Accepted requests have an empty expected text, which is found in whatever message there
        // is.
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        EXPECT_EQ(UserIni(), c.userAfter == kUnchanged ? kUserStart : c.userAfter);
        // Checked for user requests too: removing "sys" from the user store must not touch the
        // system source of that name.
        EXPECT_EQ(SystemIni(), c.systemAfter == kUnchanged ? kSystemStart : c.systemAfter);
        EXPECT_EQ(InstallerIni(), installerBefore);
    }
}

// The script has to pass on the driver's own reason, not just a failure status.
TEST_F(ConfigDataSource, AddDsnScriptTellsWhyTheDriverRefused) {
    config.Dir().WriteFile("user.odbc.ini", "");
    const std::string script = std::string(VELDOR_SOURCE_DIR) + "/scripts/add-dsn.sh";
    // The single quotes keep the shell from interpreting the bracket, so the name reaches the
    // driver as written.
    const auto refused = RunCommand("'" + script + "' 'a]b' DataPath=/d");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.output.find("add-dsn: the data source was not added: The data source name "
                                  "holds \"[\" or \"]\""),
              std::string::npos)
        << refused.output;
    // The refused name left nothing behind in the empty file, so the accepted one below must be
    // its only content.
    EXPECT_EQ(UserIni(), "");
    const auto added = RunCommand("'" + script + "' ok DataPath=/d");
    EXPECT_EQ(added.exitCode, 0) << added.output;
    // The same defaults are filled in as when the installer library is called directly.
    EXPECT_EQ(UserIni(), "[ok]\nDriver=Veldor\nDataPath=/d\nIP=\nPort=9000\nTimeout=30\n\n");
}

}  // namespace
