// The driver as the unixODBC Driver Manager loads it, from a private
// odbcinst.ini: connects with data sources and connection strings, and the
// driver's diagnostics as the Driver Manager passes them on.
#include "tests/support/odbc_config.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

using namespace veldor::test;

namespace {

// Connects and queries through the Driver Manager, so the checks see results and diagnostics as an
// application would. Tests register data sources in the private configuration, open the fixture's
// single connection with SQLConnect or SQLDriverConnect, and disconnect again before TearDown
// frees the handles. Data sources must be added before the connect that names them. Diagnostic
// turns a record of that connection into one string, used both for comparison and as the
// explanation of a failed assertion.
class ThroughDriverManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The data source points at the configuration's own directory, so a connect finds a data
        // path that exists.
        config.AddDataSource("VeldorTest", {{"DataPath", config.Dir().Path().string()}});
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // The Driver Manager refuses to allocate a connection until the environment has declared
        // its ODBC version, so this must come before the next allocation. The version is an
        // integer passed in the pointer argument itself.
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    // The connection goes first, because the Driver Manager does not free an environment that
    // still has connections.
    void TearDown() override {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Returns state and text joined by a space, as in "08001 Port '70000' is not ...", or "none"
    // if there is no such record. A text beyond 511 characters is cut and still returned, since a
    // truncation warning counts as success.
    std::string Diagnostic(SQLSMALLINT record) {
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc =
            SQLGetDiagRec(SQL_HANDLE_DBC, dbc, record, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc)) return "none";
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the
    // configuration outlasts the handles that use it.
    PrivateOdbcConfig config;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

TEST_F(ThroughDriverManager, ConnectAndDisconnect) {
    // An array rather than a literal, because SQLConnect takes a pointer to non-const characters.
    SQLCHAR dsn[] = "VeldorTest";
    ASSERT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS) << Diagnostic(1);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << Diagnostic(1);
}

struct DriverConnectCase {
    const char* name;
    std::string in;  // "<dir>" stands for the data directory
    SQLRETURN rc;
    std::string expected;  // the output string, or the start of the diagnostic
};

// Replaces every occurrence, 5 being the length of "<dir>". The search restarts at the beginning
// each time, so the directory name must not itself contain "<dir>", or the loop would never end.
std::string WithDir(std::string text, const std::string& dir) {
    for (std::size_t at = text.find("<dir>"); at != std::string::npos; at = text.find("<dir>"))
        text.replace(at, 5, dir);
    return text;
}

// Connection strings and what the driver makes of them, through the Driver
// Manager with a 512-byte output buffer and no prompting.
TEST_F(ThroughDriverManager, ConnectionStringsAndTheirOutcomes) {
    // Names of their own: the installer library caches what it read of an
    // odbc.ini by data source name, across the configurations of earlier tests.
    config.AddDataSource("Cases", {{"DataPath", config.Dir().Path().string()}});
    // Without a DataPath this source fails by itself, yet it connects when the connection string
    // supplies the path.
    config.AddDataSource("NoPath", {});
    // The IP entry alone makes the connect fail. The error names port 9000 although no port is
    // configured here.
    config.AddDataSource("Remote",
                         {{"DataPath", config.Dir().Path().string()}, {"IP", "127.0.0.1"}});
    // 70000 is a well-formed number but lies above the limit of 65535, unlike the "9x" case, which
    // is no number at all.
    config.AddDataSource("BadPort",
                         {{"DataPath", config.Dir().Path().string()}, {"Port", "70000"}});
    // On success the driver echoes the pairs in their order and spelling, without braces, each
    // closed by a semicolon, and appends DRIVER=Veldor if the string named no driver. Only the
    // first '=' splits a pair, so "UID=xDSN=" does not count as a data source. The twenty-digit
    // timeout is too large for 64 bits, but is accepted and echoed unchanged.
    const DriverConnectCase cases[] = {
        {"dsn", "DSN=Cases", SQL_SUCCESS, "DSN=Cases;DRIVER=Veldor;"},
        {"lower-case keys", "dsn=Cases;uid=bob", SQL_SUCCESS, "dsn=Cases;uid=bob;DRIVER=Veldor;"},
        {"keyword inside a value", "DSN=Cases;UID=xDSN=", SQL_SUCCESS,
         "DSN=Cases;UID=xDSN=;DRIVER=Veldor;"},
        {"dsn-less", "DRIVER=Veldor;DataPath=<dir>", SQL_SUCCESS, "DRIVER=Veldor;DataPath=<dir>;"},
        {"braces", "DRIVER={Veldor};DataPath={<dir>}", SQL_SUCCESS,
         "DRIVER=Veldor;DataPath=<dir>;"},
        {"memory", "DRIVER=Veldor;DataPath=memory", SQL_SUCCESS, "DRIVER=Veldor;DataPath=memory;"},
        {"path override", "DSN=NoPath;DataPath=<dir>", SQL_SUCCESS,
         "DSN=NoPath;DataPath=<dir>;DRIVER=Veldor;"},
        {"huge timeout", "DSN=Cases;Timeout=99999999999999999999", SQL_SUCCESS,
         "DSN=Cases;Timeout=99999999999999999999;DRIVER=Veldor;"},
        {"missing directory", "DRIVER=Veldor;DataPath=<dir>/missing", SQL_ERROR,
         "08001 Data directory '<dir>/missing' does not exist"},
        {"no data path", "DSN=NoPath", SQL_ERROR,
         "08001 Data source 'NoPath' names no data directory (DataPath)"},
        {"no data source", "DRIVER=Veldor;UID=bob", SQL_ERROR,
         "IM007 No data source or driver specified; dialog prohibited"},
        {"port out of range", "DSN=BadPort", SQL_ERROR,
         "08001 Port '70000' is not a port number from 1 to 65535"},
        {"port not a number", "DSN=Cases;Port=9x", SQL_ERROR,
         "08001 Port '9x' is not a port number from 1 to 65535"},
        {"application server", "DSN=Remote", SQL_ERROR,
         "08001 Data source 'Remote' names the application server 127.0.0.1:9000"},
        {"unclosed brace", "DSN=Cases;DataPath={<dir>", SQL_ERROR,
         "08001 Invalid connection string: the value of 'DataPath' has no closing '}'"},
    };
    const std::string dir = config.Dir().Path().string();
    for (const DriverConnectCase& c : cases) {
        // A modifiable copy, because SQLDriverConnect takes non-const characters; its data ends in
        // a null, as SQL_NTS requires.
        std::string in = WithDir(c.in, dir);
        SQLCHAR out[512] = {};
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, out,
                             sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        EXPECT_EQ(rc, c.rc) << c.name << ": " << Diagnostic(1);
        const std::string expected = WithDir(c.expected, dir);
        if (c.rc == SQL_SUCCESS) {
            EXPECT_EQ(reinterpret_cast<char*>(out), expected) << c.name;
            EXPECT_EQ(outLength, static_cast<SQLSMALLINT>(expected.size())) << c.name;
            // All rows share one connection handle, so a row that connected must disconnect before
            // the next one can connect.
            EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << c.name;
        } else {
            // Only the start is compared, so a row may leave out the rest of a longer message.
            EXPECT_EQ(Diagnostic(1).substr(0, expected.size()), expected) << c.name;
        }
    }
}

TEST_F(ThroughDriverManager, AShortOutputBufferGetsTheLengthAndATruncationWarning) {
    config.AddDataSource("Truncated", {{"DataPath", config.Dir().Path().string()}});
    SQLCHAR in[] = "DSN=Truncated";
    // Ten bytes hold the nine characters "DSN=Trunc" and the terminator.
    SQLCHAR out[10] = {};
    SQLSMALLINT outLength = 0;
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, in, SQL_NTS, out, sizeof out, &outLength,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "DSN=Trunc");
    // Both "DSN=Truncated;" and "DRIVER=Veldor;" have 14 characters, and the length covers the
    // whole string rather than the part copied.
    EXPECT_EQ(outLength, 28);  // "DSN=Truncated;DRIVER=Veldor;"
    EXPECT_EQ(Diagnostic(1).substr(0, 5), "01004");
    // Truncation is only a warning: the connection is open and has to be closed.
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

TEST_F(ThroughDriverManager, UnknownDataSourceIsTheDriverManagersError) {
    SQLCHAR dsn[] = "NoSuchSource";
    // The lookup of the name fails in the Driver Manager before any driver is loaded, so the state
    // is IM002 and not one of the driver's own.
    EXPECT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_NE(Diagnostic(1).find("IM002"), std::string::npos) << Diagnostic(1);
}

// SQLGetInfo as clients see it: the connection's own answers, both number
// widths, a short text buffer, and a type the driver does not know.
TEST_F(ThroughDriverManager, InformationAnswers) {
    config.AddDataSource("Sales", {{"DataPath", config.Dir().Path().string()}});
    SQLCHAR dsn[] = "Sales";
    ASSERT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS) << Diagnostic(1);
    char text[256] = {};
    SQLSMALLINT length = -1;
    // Builds the string from the reported length instead of stopping at the terminator, so a wrong
    // length shows up as a wrong string.
    const auto textOf = [&](SQLUSMALLINT type) {
        EXPECT_EQ(SQLGetInfo(dbc, type, text, sizeof text, &length), SQL_SUCCESS) << type;
        return std::string(text, static_cast<std::size_t>(length));
    };
    EXPECT_EQ(textOf(SQL_DATA_SOURCE_NAME), "Sales");
    // The driver reports the resolved path, so the expected value must have its symbolic links
    // resolved too.
    EXPECT_EQ(textOf(SQL_DATABASE_NAME), std::filesystem::canonical(config.Dir().Path()).string());
    EXPECT_EQ(textOf(SQL_DBMS_NAME), "Veldor");
    EXPECT_EQ(textOf(SQL_DRIVER_NAME), "VeldorODBC");
    EXPECT_EQ(textOf(SQL_NEED_LONG_DATA_LEN), "N");

    SQLUINTEGER large = 0;
    // For numeric answers the length is the width of the value in bytes: 4 here and 2 for the
    // 16-bit answer below.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_STRING_FUNCTIONS, &large, sizeof large, &length), SQL_SUCCESS);
    EXPECT_EQ(large, 2048u);
    EXPECT_EQ(length, 4);
    SQLUSMALLINT small = 0;
    EXPECT_EQ(SQLGetInfo(dbc, SQL_MAX_ROW_SIZE, &small, sizeof small, &length), SQL_SUCCESS);
    EXPECT_EQ(small, 65535);
    EXPECT_EQ(length, 2);

    // Filled without a terminator, so reading "02" back proves the driver wrote one in the third
    // byte. The length of 5 is that of the full answer.
    char shortBuffer[3] = {'x', 'x', 'x'};
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DRIVER_ODBC_VER, shortBuffer, sizeof shortBuffer, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(shortBuffer), "02");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Diagnostic(1).substr(0, 5), "01004");

    // Reset so that the 0 below must come from this call: an unknown type succeeds with an empty
    // answer.
    length = -1;
    EXPECT_EQ(SQLGetInfo(dbc, 999, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

}  // namespace
