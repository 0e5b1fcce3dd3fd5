// Connections called directly: the connection-string parser, connection
// states, statements freed at disconnect, transactions under autocommit off,
// and the picker's refusal where nobody could answer it.
#include "driver/connect_settings.h"
#include "driver/connect_string.h"
#include "driver/odbc_objects.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session.h"
#include "engine/storage/data_directory.h"
#include "tests/storage/table_test_util.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlext.h>

using namespace veldor::odbc;
using veldor::test::TempDir;

namespace {

// One input and the text Build must give back after parsing it.
struct ParseCase {
    const char* in;
    const char* built;  // nullptr: refused
};

TEST(ConnectString, ParsesPairsAndWritesThemBack) {
    // Keys keep their spelling, blanks around keys and values go, empty segments are dropped and
    // each pair ends in a semicolon. Inside braces a semicolon belongs to the value, and a doubled
    // closing brace does not end it. Of two keys differing only in case the first wins. A missing
    // "=", an empty key, an open brace or text after the closing brace refuses the whole string.
    const ParseCase cases[] = {
        {"DSN=Sales;UID=bob", "DSN=Sales;UID=bob;"},
        {"dsn=Sales", "dsn=Sales;"},
        {" Dsn = Sales ;; uid=bob;", "Dsn=Sales;uid=bob;"},
        {"DSN=Sales;UID=xDSN=", "DSN=Sales;UID=xDSN=;"},
        {"DataPath={/data/a;b};UID=x", "DataPath={/data/a;b};UID=x;"},
        {"PWD={a}}b}", "PWD={a}}b};"},
        {"DSN=A;dsn=B", "DSN=A;"},
        {"", ""},
        {"DSN", nullptr},
        {"=x", nullptr},
        {"DataPath={/open", nullptr},
        {"DataPath={/a}b", nullptr},
    };
    for (const ParseCase& c : cases) {
        // Declared afresh for each case, so a refusal cannot pass on the message of an earlier
        // one.
        std::string problem;
        const std::optional<TConnectString> parsed = TConnectString::Parse(c.in, problem);
        if (c.built == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.in;
            EXPECT_FALSE(problem.empty()) << c.in;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.in << ": " << problem;
        EXPECT_EQ(parsed->Build(), c.built) << c.in;
    }
    std::string problem;
    // Find ignores the case of the key, and the "DSN=" inside the uid value must not be taken for
    // a key of its own.
    const auto pairs = TConnectString::Parse("uid=xDSN=;dsn= Sales ", problem);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs->Find("DSN"), "Sales");
    EXPECT_EQ(*pairs->Find("Uid"), "xDSN=");
}

// Seconds become milliseconds held between 5000 and 2147483000: "2" gives 2000 and is raised to
// 5000. Digits before other text count, and text without digits gives the minimum. 4294968 seconds
// are 4294968000 ms, which 32 bits would wrap to 704, so the upper limit has to be applied before
// narrowing.
TEST(ConnectString, TimeoutsAreClampedAndPortsChecked) {
    EXPECT_EQ(TimeoutTextMs("2"), 5000);
    EXPECT_EQ(TimeoutTextMs("45"), 45000);
    EXPECT_EQ(TimeoutTextMs("45s"), 45000);
    EXPECT_EQ(TimeoutTextMs("x"), 5000);
    EXPECT_EQ(TimeoutTextMs("4294968"), 2147483000);  // would wrap in 32 bits
    EXPECT_EQ(TimeoutTextMs("99999999999999999999999"), 2147483000);
    // The parser takes any text as a port, and only ResolveConnectSettings refuses it, by
    // throwing. 0 and 65536 lie just outside the range, whose upper end 65535 is accepted below.
    for (const char* port : {"0", "65536", "70000", "-1", "12x", "99999999999"}) {
        std::string problem;
        const auto pairs = TConnectString::Parse(std::string("DataPath=/;Port=") + port, problem);
        ASSERT_TRUE(pairs);
        EXPECT_THROW(ResolveConnectSettings("", *pairs), EConnectRefused) << port;
    }
    std::string problem;
    const auto pairs = TConnectString::Parse("DataPath=/;Port=65535;Timeout=2", problem);
    const TConnectSettings settings = ResolveConnectSettings("", *pairs);
    EXPECT_EQ(settings.port, 65535);
    EXPECT_EQ(settings.timeoutMs, 5000);
}

// Gives each test a fresh environment, one allocated but unconnected connection and a directory of
// its own to use as the database.
class Connections : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    // The handle is the address of the driver's own Connection, so tests can inspect state that
    // the ODBC calls do not report.
    Connection& Dbc() const { return *static_cast<Connection*>(dbc); }

    // Connects the fixture's connection and keeps the completed string in output. The buffer
    // starts zeroed, so output is a proper string even if a refused call writes nothing.
    SQLRETURN DriverConnect(const std::string& in, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT,
                            SQLHWND window = nullptr) {
        SQLCHAR out[512] = {};
        SQLSMALLINT length = 0;
        auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str()));
        const SQLRETURN rc =
            SQLDriverConnect(dbc, window, text, SQL_NTS, out, sizeof out, &length, completion);
        output = reinterpret_cast<char*>(out);
        return rc;
    }

    // Names the directory directly, so no configured data source is needed. It has no closing
    // semicolon, while the string the driver returns does.
    std::string Local() const { return "DRIVER=Veldor;DataPath=" + dir.Path().string(); }

    // Joins the SQLSTATE and message of one record as "08003 Connection does not exist", or gives
    // "no data" if there is no such record. It also serves as the failure text of the connect
    // assertions.
    std::string State(SQLSMALLINT record = 1) const {
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        if (SQLGetDiagRec(SQL_HANDLE_DBC, dbc, record, state, nullptr, text, sizeof text,
                          nullptr) == SQL_NO_DATA)
            return "no data";
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }

    TempDir dir;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    std::string output;
};

TEST_F(Connections, EachConnectionHasASessionNamedLikeItsDatabase) {
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &other), SQL_SUCCESS);
    const Connection& second = *static_cast<Connection*>(other);
    const std::string name = Dbc().Database().GetDatabaseName();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind("VELDOR_", 0), 0u) << name;
    EXPECT_NE(name, second.Database().GetDatabaseName());
    EXPECT_EQ(Dbc().Session().GetSessionName(), name);
    EXPECT_NE(&Dbc().Session(), &second.Session());
}

TEST_F(Connections, StatesAndDisconnect) {
    EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
    EXPECT_EQ(State(), "08003 Connection does not exist");
    ASSERT_EQ(DriverConnect(Local()), SQL_SUCCESS) << State();
    EXPECT_EQ(output, Local() + ";");
    EXPECT_EQ(Dbc().dataPath, dir.Path().string());
    EXPECT_TRUE(Dbc().Database().GetConnected());
    // A second connect on an open connection is refused, and the connection stays usable for the
    // statement below.
    EXPECT_EQ(DriverConnect(Local()), SQL_ERROR);
    EXPECT_EQ(State(), "08002 Connection name is use");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // Left open on purpose: disconnecting must free it, so stmt is not to be used after that.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_TRUE(Dbc().statements.empty());
    EXPECT_FALSE(Dbc().Database().GetConnected());
    // Connects again afterwards.
    ASSERT_EQ(DriverConnect(Local()), SQL_SUCCESS) << State();
}

TEST_F(Connections, AutocommitOffRunsChangesInATransaction) {
    ASSERT_EQ(DriverConnect(Local()), SQL_SUCCESS) << State();
    // Stands in for a statement about to change data, the point at which a transaction is started
    // if one is needed.
    Dbc().BeforeChange();
    EXPECT_FALSE(Dbc().Database().InTransaction());  // autocommit on: none
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    Dbc().BeforeChange();
    EXPECT_TRUE(Dbc().Database().InTransaction());
    Dbc().BeforeChange();  // the first change started it; later ones join
    // An open transaction keeps the connection.
    EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
    EXPECT_EQ(State(), "25000 Invalid transaction state");
    // The refused disconnect must change nothing: the connection stays open and keeps its
    // statement.
    EXPECT_TRUE(Dbc().connected);
    EXPECT_EQ(Dbc().statements.size(), 1u);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_FALSE(Dbc().Database().InTransaction());
    Dbc().BeforeChange();
    // With an environment and no connection handle, the commit applies to the connections of that
    // environment.
    EXPECT_EQ(SQLTransact(env, nullptr, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_FALSE(Dbc().Database().InTransaction());
    // Switching autocommit back on commits.
    Dbc().BeforeChange();
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
              SQL_SUCCESS);
    EXPECT_FALSE(Dbc().Database().InTransaction());
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

// A change made through the connection's database is kept by a commit and
// undone by a rollback.
TEST_F(Connections, CommitAndRollbackReachTheTables) {
    ASSERT_EQ(DriverConnect(Local()), SQL_SUCCESS) << State();
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    veldor::engine::TDataDirectory& directory = *Dbc().Database().Handle();
    veldor::engine::TDataTable* table = nullptr;
    // Created before the first BeforeChange, so no transaction is open yet and the rollback below
    // undoes only the appended record.
    ASSERT_EQ(directory.CreateDataTable("LEDGER", veldor::test::CountTable(), false, false, table),
              0);
    // BeforeChange comes first because each SQLEndTran ended the previous transaction and the
    // append must fall inside a new one. The flush is done before the write lock is released.
    auto append = [&](std::int32_t value) {
        Dbc().BeforeChange();
        table->WriteLockTable();
        veldor::test::AppendCount(*table, value);
        table->FlushBuffers(false, true, true);
        table->WriteUnlockTable();
    };
    append(1);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    // The rollback leaves 0 records and the later commit leaves 1, so value 1 is gone and only
    // value 2 was kept.
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 0);
    append(2);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 1);
    ASSERT_EQ(directory.CloseDataTable(table, false), 0);
}

// A timeout set through the attribute wins over the one in the connection string: 7 seconds stay 7
// despite Timeout=45.
TEST_F(Connections, ALoginTimeoutSetBeforeConnectingIsKept) {
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(7), 0),
              SQL_SUCCESS);
    ASSERT_EQ(DriverConnect(Local() + ";Timeout=45"), SQL_SUCCESS) << State();
    SQLUINTEGER seconds = 0;
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(seconds, 7u);
    // The counterpart without the attribute: here the string's 45 seconds take effect, as 45000
    // ms.
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &other), SQL_SUCCESS);
    std::string text = Local() + ";Timeout=45";
    auto* in = reinterpret_cast<SQLCHAR*>(text.data());
    ASSERT_EQ(
        SQLDriverConnect(other, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
        SQL_SUCCESS);
    EXPECT_EQ(static_cast<Connection*>(other)->timeoutMs, 45000);
}

// The picker needs a prompt allowed, a window and a display.
TEST_F(Connections, NoPickerWhereNobodyCouldAnswer) {
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be valid once the variable is removed.
    const std::string saved = display != nullptr ? display : "";
    // Changes the environment of the whole process, so it is put back at the end of the test.
    unsetenv("DISPLAY");
    // Any non-null value will do as the window, since no dialog may be opened on it.
    auto* window = reinterpret_cast<SQLHWND>(0x1);
    const std::pair<SQLUSMALLINT, SQLHWND> refused[] = {
        {SQL_DRIVER_NOPROMPT, window},
        {SQL_DRIVER_COMPLETE, nullptr},
        {SQL_DRIVER_PROMPT, window},  // no display
    };
    for (const auto& [completion, hwnd] : refused) {
        // The string names neither a data source nor a data path, so connecting would need the
        // picker to ask for one.
        EXPECT_EQ(DriverConnect("DRIVER=Veldor;UID=bob", completion, hwnd), SQL_ERROR);
        EXPECT_EQ(State(), "IM007 No data source or driver specified; dialog prohibited");
        EXPECT_FALSE(Dbc().connected);
    }
    // An unknown completion value is refused even though the string is complete and would need no
    // prompt.
    EXPECT_EQ(DriverConnect(Local(), 99), SQL_ERROR);
    EXPECT_EQ(State(), "HY110 Invalid driver completion");
    // If DISPLAY was not set before, it stays unset instead of becoming an empty variable.
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(Connections, ShortOutputBufferGetsTheWholeLength) {
    std::string text = Local();
    auto* in = reinterpret_cast<SQLCHAR*>(text.data());
    // Ten bytes take nine characters and the terminator. The reported length is that of the whole
    // string, one more than Local() for the closing semicolon. Truncation is only a warning, so
    // the connection is still made.
    SQLCHAR out[10] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        SQLDriverConnect(dbc, nullptr, in, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(), "01004 String data, right truncated");
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(Local().size() + 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), Local().substr(0, 9));
    EXPECT_TRUE(Dbc().connected);
}

// Two connections in two threads append to one table through their own
// databases: each works in its own session, so they meet only through the
// table's locks and every record arrives.
TEST_F(Connections, TwoConnectionsInTwoThreadsAppendToOneTable) {
    ASSERT_EQ(DriverConnect(Local()), SQL_SUCCESS) << State();
    veldor::engine::TDataTable* table = nullptr;
    // The table is created and closed before the threads start, so both only have to open it.
    ASSERT_EQ(Dbc().Database().Handle()->CreateDataTable("SHARED", veldor::test::CountTable(),
                                                         false, false, table),
              0);
    ASSERT_EQ(Dbc().Database().Handle()->CloseDataTable(table, false), 0);
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    constexpr int kEach = 10000;
    SQLHDBC handles[2] = {};
    // Both handles are allocated here, before the threads start, so neither thread adds
    // connections to the shared environment.
    for (SQLHDBC& handle : handles)
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &handle), SQL_SUCCESS);
    // A failed ASSERT in here leaves only this lambda, so both threads can still be joined and the
    // final count shows the missing records.
    auto work = [&](SQLHDBC handle) {
        std::string text = Local();
        ASSERT_EQ(SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                   SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        veldor::engine::TDataDirectory& directory =
            *static_cast<Connection*>(handle)->Database().Handle();
        veldor::engine::TDataTable* shared = nullptr;
        ASSERT_EQ(directory.OpenDataTable("SHARED", shared, {}), 0);
        // The lock is taken anew for each record, which lets the two threads interleave. Each
        // append is flushed before the unlock lets the other session in.
        for (int i = 0; i < kEach; ++i) {
            shared->WriteLockTable();
            veldor::test::AppendCount(*shared, i);
            shared->FlushBuffers(false, true, true);
            shared->WriteUnlockTable();
        }
        ASSERT_EQ(directory.CloseDataTable(shared, false), 0);
        ASSERT_EQ(SQLDisconnect(handle), SQL_SUCCESS);
    };
    std::thread first(work, handles[0]);
    std::thread second(work, handles[1]);
    // The lambda refers to the fixture and to locals of this test, so both threads must end before
    // the test goes on or returns.
    first.join();
    second.join();
    ASSERT_EQ(DriverConnect(Local()), SQL_SUCCESS) << State();
    ASSERT_EQ(Dbc().Database().Handle()->OpenDataTable("SHARED", table, {}), 0);
    table->PerformChangeDetection();
    // Expects 2 * 10000 = 20000 records. An append that overwrote the other session's record would
    // leave fewer.
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 2 * kEach);
    ASSERT_EQ(Dbc().Database().Handle()->CloseDataTable(table, false), 0);
}

}  // namespace
