// Environment, connection and statement attributes, and what the entry
// points that are stubs or not yet built answer.
#include "driver/odbc_objects.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sqlext.h>

using namespace veldor::odbc;

namespace {

// Gives each test a fresh environment, connection and statement. The connection is never opened,
// so the answers come from the handles alone.
class Attributes : public ::testing::Test {
protected:
    void SetUp() override {
        // Each handle is allocated from the one before it. A failure ends the setup there, because
        // the next call would have no parent.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    // Joins the SQLSTATE and the message of one diagnostic record, as in "HYC00 Not implemented".
    // Reading does not remove the record, so a test can ask for record 1 and then for record 2 to
    // see that there is only one.
    static std::string State(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record = 1) {
        // Five characters and the terminating zero.
        SQLCHAR state[6] = {};
        SQLCHAR text[256] = {};
        SQLRETURN rc =
            SQLGetDiagRec(type, handle, record, state, nullptr, text, sizeof text, nullptr);
        if (rc == SQL_NO_DATA) return "no data";
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(Attributes, EnvironmentAnswersAreFullWidthIntegers) {
    SQLINTEGER answer = -1;  // all bits set: a narrow write would leave some
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_OUTPUT_NTS, &answer, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(answer, 1);
    // ODBC passes an integer attribute by value inside the pointer argument, hence the cast.
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    // Reset, so the next check cannot pass on bits left from the previous answer.
    answer = -1;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &answer, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(answer, SQL_OV_ODBC3);
    // Other attributes are ignored and write nothing.
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING, nullptr, 0), SQL_SUCCESS);
    // The call reports success either way, so only an untouched 42 shows that nothing was written.
    answer = 42;
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING, &answer, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(answer, 42);
}

TEST_F(Attributes, StatementAnswersAreSqlulen) {
    struct Case {
        SQLINTEGER attribute;
        SQLULEN expected;
    };
    // Timeouts read back in seconds; the statement's is the connection's
    // until it sets its own.
    static_cast<Connection*>(dbc)->timeoutMs = 30000;
    // 30000 ms reads back as 30. The older names such as SQL_QUERY_TIMEOUT have the same numbers
    // as their SQL_ATTR_ forms, so both spellings reach the same attribute.
    for (const Case& c : {Case{SQL_MAX_LENGTH, 0}, Case{SQL_QUERY_TIMEOUT, 30},
                          Case{SQL_ATTR_ROW_ARRAY_SIZE, 1}, Case{SQL_ATTR_MAX_ROWS, 0}}) {
        // With every bit set, an answer written as 32 bits would leave the upper half of a 64-bit
        // SQLULEN wrong.
        SQLULEN answer = ~SQLULEN{0};
        SQLINTEGER length = 0;
        EXPECT_EQ(SQLGetStmtAttr(stmt, c.attribute, &answer, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(answer, c.expected) << "attribute " << c.attribute;
        EXPECT_EQ(length, static_cast<SQLINTEGER>(sizeof(SQLULEN)));
    }
    // A part of a second counts as a whole one, never as 0 ("no timeout").
    static_cast<Connection*>(dbc)->timeoutMs = 1500;
    SQLULEN answer = 0;
    EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &answer, 0, nullptr), SQL_SUCCESS);
    // 1500 ms is one and a half seconds; cutting it down would give 1.
    EXPECT_EQ(answer, 2u);
}

TEST_F(Attributes, UnknownAttributesFailWithoutWriting) {
    // The Driver Manager asks for the implicit descriptors (10010 to 10013).
    struct Case {
        const char* name;
        // Wrapping the calls lets functions with different parameters share one loop, including
        // the ODBC 2 form SQLGetConnectOption.
        std::function<SQLRETURN(SQLULEN*)> call;
        SQLSMALLINT type;
        SQLHANDLE* handle;
    };
    const Case cases[] = {
        {"stmt auto ipd",
         [&](SQLULEN* v) { return SQLGetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, v, 0, nullptr); },
         SQL_HANDLE_STMT, &stmt},
        {"stmt 10010",
         [&](SQLULEN* v) { return SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, v, 0, nullptr); },
         SQL_HANDLE_STMT, &stmt},
        {"dbc 5", [&](SQLULEN* v) { return SQLGetConnectAttr(dbc, 5, v, 0, nullptr); },
         SQL_HANDLE_DBC, &dbc},
        {"option 5", [&](SQLULEN* v) { return SQLGetConnectOption(dbc, 5, v); }, SQL_HANDLE_DBC,
         &dbc},
    };
    for (const auto& c : cases) {
        SQLULEN answer = 0xABCDEF;
        EXPECT_EQ(c.call(&answer), SQL_ERROR) << c.name;
        // A caller that ignores the return code must not find a made-up value here.
        EXPECT_EQ(answer, 0xABCDEFu) << c.name;
        EXPECT_EQ(State(c.type, *c.handle), "HYC00 Not implemented") << c.name;
        // The statement and the connection each fail twice in this table, so a second record would
        // mean that a call had not cleared the diagnostic of the previous one.
        EXPECT_EQ(State(c.type, *c.handle, 2), "no data") << c.name;
    }
}

// One set of an attribute and what the handle says afterwards.
struct SetCase {
    const char* name;
    SQLINTEGER attribute;
    SQLULEN value;
    // SQL_SUCCESS_WITH_INFO goes with state 01S02: the set was accepted, but with another value
    // than the one asked for.
    SQLRETURN rc;
    std::string state;         // the diagnostic the set leaves, "no data" for none
    std::optional<SQLULEN> readBack;  // what a get answers then; none when it fails
};

// The largest whole number of seconds whose milliseconds fit a signed 32-bit integer: 2147483000
// is below 2147483647, and one second more is not.
constexpr SQLULEN kLongestTimeoutSeconds = 2147483;

TEST_F(Attributes, ConnectionAttributesKeepWhatTheyCanAndSayWhatTheyChanged) {
    const std::string changed = "01S02 Option value changed";
    const std::string invalid = "HY024 Invalid attribute value";
    const std::string unknown = "HYC00 Not implemented";
    // The rows run in order on one connection, so some depend on earlier ones. The refused
    // autocommit value 7 reads back 0 because the row before it had switched autocommit off.
    const SetCase cases[] = {
        {"autocommit off", SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, SQL_SUCCESS, "no data", 0},
        {"autocommit not a choice", SQL_ATTR_AUTOCOMMIT, 7, SQL_ERROR, invalid, 0},
        {"autocommit on", SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, SQL_SUCCESS, "no data", 1},
        {"read only", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, SQL_SUCCESS, "no data", 1},
        {"login timeout", SQL_ATTR_LOGIN_TIMEOUT, 15, SQL_SUCCESS, "no data", 15},
        {"connection timeout", SQL_ATTR_CONNECTION_TIMEOUT, 45, SQL_SUCCESS, "no data", 45},
        {"no timeout", SQL_ATTR_CONNECTION_TIMEOUT, 0, SQL_SUCCESS_WITH_INFO, changed,
         kLongestTimeoutSeconds},
        {"timeout too long", SQL_ATTR_LOGIN_TIMEOUT, 10'000'000'000ULL, SQL_SUCCESS_WITH_INFO,
         changed, kLongestTimeoutSeconds},
        {"isolation in force", SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED, SQL_SUCCESS,
         "no data", SQL_TXN_READ_UNCOMMITTED},
        {"isolation not given", SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE,
         SQL_SUCCESS_WITH_INFO, changed, SQL_TXN_READ_UNCOMMITTED},
        {"unknown", SQL_ATTR_PACKET_SIZE, 4096, SQL_ERROR, unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SQLSetConnectAttr(dbc, c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0),
                  c.rc);
        // Read before the get below, which would replace the diagnostic of the set.
        EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), c.state);
        EXPECT_EQ(State(SQL_HANDLE_DBC, dbc, 2), "no data");
        // These connection attributes are 32 bits wide, unlike the statement's SQLULEN, and the
        // length below must be 4.
        SQLUINTEGER answer = 0xFFFFFFFF;
        SQLINTEGER length = 0;
        const SQLRETURN got = SQLGetConnectAttr(dbc, c.attribute, &answer, 0, &length);
        if (c.readBack) {
            EXPECT_EQ(got, SQL_SUCCESS);
            EXPECT_EQ(answer, *c.readBack);
            EXPECT_EQ(length, 4);
        } else {
            EXPECT_EQ(got, SQL_ERROR);
            // The text is the same as after the set, but by now it comes from the failed get.
            EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), unknown);
        }
    }
    // Inside, the timeout is milliseconds.
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_LOGIN_TIMEOUT, 20), SQL_SUCCESS);
    // 20 seconds become 20000 ms, so the ODBC 2 call ends in the same field that the statement
    // timeouts start from.
    EXPECT_EQ(static_cast<Connection*>(dbc)->timeoutMs, 20000);
}

TEST_F(Attributes, AFreshConnectionIsReadWriteInAutocommit) {
    // No set comes before these gets, so they show the defaults of a new connection.
    for (const auto& [attribute, expected] :
         {std::pair{SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE},
          std::pair{SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON},
          std::pair{SQL_ATTR_ODBC_CURSORS, SQL_CUR_USE_DRIVER}}) {
        SQLUINTEGER answer = 0xFFFFFFFF;
        // The ODBC 2 call takes a 16-bit option and returns no length, so the preset answer is the
        // only check on the width written.
        EXPECT_EQ(SQLGetConnectOption(dbc, static_cast<SQLUSMALLINT>(attribute), &answer),
                  SQL_SUCCESS);
        EXPECT_EQ(answer, static_cast<SQLUINTEGER>(expected)) << attribute;
    }
}

TEST_F(Attributes, StatementAttributesKeepWhatTheyCanAndSayWhatTheyChanged) {
    const std::string changed = "01S02 Option value changed";
    const std::string unknown = "HYC00 Not implemented";
    // Where a request cannot be met, the set succeeds with a warning and the value in force is
    // read back: 10 rows per fetch becomes 1, and a keyset cursor becomes a static one. A row
    // limit of 5 becomes 0, no limit.
    const SetCase cases[] = {
        {"query timeout", SQL_ATTR_QUERY_TIMEOUT, 7, SQL_SUCCESS, "no data", 7},
        {"no query timeout", SQL_ATTR_QUERY_TIMEOUT, 0, SQL_SUCCESS_WITH_INFO, changed,
         kLongestTimeoutSeconds},
        {"one row per fetch", SQL_ATTR_ROW_ARRAY_SIZE, 1, SQL_SUCCESS, "no data", 1},
        {"array fetch", SQL_ATTR_ROW_ARRAY_SIZE, 10, SQL_SUCCESS_WITH_INFO, changed, 1},
        {"rowset", SQL_ROWSET_SIZE, 4, SQL_SUCCESS_WITH_INFO, changed, 1},
        {"row limit", SQL_ATTR_MAX_ROWS, 5, SQL_SUCCESS_WITH_INFO, changed, 0},
        {"length limit", SQL_ATTR_MAX_LENGTH, 100, SQL_SUCCESS_WITH_INFO, changed, 0},
        {"no length limit", SQL_ATTR_MAX_LENGTH, 0, SQL_SUCCESS, "no data", 0},
        {"read-only results", SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_SUCCESS_WITH_INFO, changed,
         SQL_CONCUR_READ_ONLY},
        {"static cursor", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_SUCCESS, "no data",
         SQL_CURSOR_STATIC},
        {"keyset cursor", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, SQL_SUCCESS_WITH_INFO,
         changed, SQL_CURSOR_STATIC},
        {"unknown", SQL_ATTR_ENABLE_AUTO_IPD, SQL_TRUE, SQL_ERROR, unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SQLSetStmtAttr(stmt, c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0),
                  c.rc);
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), c.state);
        SQLULEN answer = 0xABCDEF;
        const SQLRETURN got = SQLGetStmtAttr(stmt, c.attribute, &answer, 0, nullptr);
        EXPECT_EQ(got, c.readBack ? SQL_SUCCESS : SQL_ERROR);
        // When the get fails, the expected value is the preset 0xABCDEF, so this line also checks
        // that nothing was written.
        EXPECT_EQ(answer, c.readBack.value_or(0xABCDEF));
    }
    // The statement's own timeout leaves the connection's alone.
    EXPECT_EQ(static_cast<Connection*>(dbc)->timeoutMs, 5000);
    // The ODBC 2 call sets the same timeout, in seconds: 9 reads back inside as 9000 ms.
    EXPECT_EQ(SQLSetStmtOption(stmt, SQL_QUERY_TIMEOUT, 9), SQL_SUCCESS);
    EXPECT_EQ(static_cast<ODBCStatement*>(stmt)->QueryTimeoutMs(), 9000);
}

TEST_F(Attributes, ExplicitDescriptorsAreRefusedWithAReason) {
    // A marker that is never used as a handle; it shows that the failed call leaves the output
    // alone.
    SQLHDESC desc = reinterpret_cast<SQLHDESC>(0x1234);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_ERROR);
    EXPECT_EQ(desc, reinterpret_cast<SQLHDESC>(0x1234));
    // No descriptor was created, so the reason is posted on the connection it was requested from.
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "IM001 Driver does not support this function");
}

TEST_F(Attributes, CommitRollbackAndMoreResultsAnswerCleanly) {
    // Not connected: nothing to end on the connection; the environment has
    // no connected connection.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "08003 Connection does not exist");
    // The operation code is checked before the connection: 7 gives HY012 although the connection
    // is still not open, which alone would give 08003.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, 7), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "HY012 Invalid transaction operation code");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK), SQL_SUCCESS);
    // There is no further result even though the statement has not been executed, and that is not
    // an error.
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
}

TEST_F(Attributes, StubsRefuseWithAReason) {
    // Serves as input to some stubs and as the buffer for SQLError, so its content changes from
    // one round to the next.
    SQLCHAR text[32] = {};
    SQLSMALLINT small = 0;
    const std::pair<const char*, std::function<SQLRETURN()>> stmtStubs[] = {
        {"SQLCancel", [&] { return SQLCancel(stmt); }},
        {"SQLGetCursorName", [&] { return SQLGetCursorName(stmt, text, sizeof text, &small); }},
        {"SQLSetCursorName", [&] { return SQLSetCursorName(stmt, text, SQL_NTS); }},
        {"SQLNumParams", [&] { return SQLNumParams(stmt, &small); }},
        {"SQLPrimaryKeys",
         [&] { return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text, SQL_NTS); }},
        {"SQLBindParameter",
         [&] {
             return SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 1, 0, text, 1,
                                     nullptr);
         }},
        {"SQLPutData", [&] { return SQLPutData(stmt, text, 1); }},
        {"SQLBulkOperations", [&] { return SQLBulkOperations(stmt, SQL_ADD); }},
        {"SQLSetPos", [&] { return SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE); }},
    };
    for (const auto& [name, call] : stmtStubs) {
        EXPECT_EQ(call(), SQL_ERROR) << name;
        // Looks at the diagnostic without removing it, so SQLError below still finds it.
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "IM001 Driver does not support this function")
            << name;
        SQLCHAR state[6] = {};
        // The message has 37 characters and text holds 31 and the zero, so it is cut and the call
        // answers SQL_SUCCESS_WITH_INFO. SQLError also removes the record it returns, which is why
        // the second call finds none.
        EXPECT_EQ(SQLError(nullptr, nullptr, stmt, state, nullptr, text, sizeof text, nullptr),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(SQLError(nullptr, nullptr, stmt, state, nullptr, text, sizeof text, nullptr),
                  SQL_NO_DATA);
    }
    EXPECT_EQ(SQLBrowseConnect(dbc, text, SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "IM001 Driver does not support this function");
    // With a null handle there is nowhere to keep a diagnostic, so only the return code is
    // checked.
    EXPECT_EQ(SQLGetDescField(nullptr, 1, SQL_DESC_TYPE, nullptr, 0, nullptr), SQL_ERROR);
}

TEST_F(Attributes, StatementCallsEmptyTheQueueFirst) {
    auto* statement = static_cast<ODBCStatement*>(stmt);
    // Stands for a diagnostic left by an earlier call. If the next call did not clear it, the
    // queue would hold two.
    statement->Post(DiagCode::StringTruncated);
    // Nothing has been executed, so there is no result to fetch from.
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(statement->errors.size(), 1u);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY010 Function sequence error");
    EXPECT_EQ(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")), SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(statement->errors.size(), 1u);
    // Five characters of state and a space; the message that follows is left open.
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt).substr(0, 6), "42000 ");

    // The test relies on the machine having no data source of this name with a DataPath.
    SQLCHAR dsn[] = "Sales";
    EXPECT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc),
              "08001 Data source 'Sales' names no data directory (DataPath)");
    // A failed attempt must leave the connection closed, or the next SQLConnect would be refused
    // as a second one.
    EXPECT_FALSE(static_cast<Connection*>(dbc)->connected);
    // Set by hand, so the check for an open connection can be reached without a data directory.
    static_cast<Connection*>(dbc)->connected = true;
    EXPECT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    // The same name now gives 08002 and not 08001, so the open connection is noticed before the
    // data source is looked at.
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "08002 Connection name is use");
    // The 08001 of the first attempt is gone: connection calls empty their queue first too.
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc, 2), "no data");
}

}  // namespace
