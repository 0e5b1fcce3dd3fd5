// The driver as the unixODBC Driver Manager loads it, from a private
// odbcinst.ini: a connect attempt reaches the driver and its diagnostic
// comes back through the Driver Manager.
#include "tests/support/odbc_config.h"

#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

using namespace veldor::test;

namespace {

class ThroughDriverManager : public ::testing::Test {
protected:
    void SetUp() override {
        config.AddDataSource("VeldorTest", {{"DataPath", config.Dir().Path().string()}});
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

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

    PrivateOdbcConfig config;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

TEST_F(ThroughDriverManager, ConnectReachesTheDriverAndReportsItsDiagnostic) {
    SQLCHAR dsn[] = "VeldorTest";
    EXPECT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    const std::string first = Diagnostic(1);
    EXPECT_NE(first.find("IM001"), std::string::npos) << first;
    EXPECT_NE(first.find("SQLConnect is not available yet"), std::string::npos) << first;
    EXPECT_EQ(first.find("Can't open lib"), std::string::npos) << first;
}

TEST_F(ThroughDriverManager, DriverConnectReachesTheDriverToo) {
    SQLCHAR in[] = "DSN=VeldorTest;";
    SQLCHAR out[256] = {};
    SQLSMALLINT outLength = 0;
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, in, SQL_NTS, out, sizeof out, &outLength,
                               SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_NE(Diagnostic(1).find("SQLDriverConnect is not available yet"), std::string::npos)
        << Diagnostic(1);
}

TEST_F(ThroughDriverManager, UnknownDataSourceIsTheDriverManagersError) {
    SQLCHAR dsn[] = "NoSuchSource";
    EXPECT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_NE(Diagnostic(1).find("IM002"), std::string::npos) << Diagnostic(1);
}

}  // namespace
