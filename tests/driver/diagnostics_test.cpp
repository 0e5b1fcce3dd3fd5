// The diagnostic queue and its three read-back functions.
#include "driver/odbc_objects.h"

#include <string>

#include <gtest/gtest.h>
#include <sqlext.h>

using namespace veldor::odbc;

namespace {

// Checks the diagnostic records a handle collects by posting them straight onto the object, or
// provoking them through an entry point, and reading them back. The fixture allocates one
// environment, connection and statement by direct driver calls, which is why a handle can be cast
// to OdbcObject. SQLGetDiagRec and SQLGetDiagField read by record number and leave the queue
// alone, while SQLError removes what it returns, so the order of reads within a test matters. The
// read helpers fill their buffers with marker values first, so that a test can tell a written
// output from an untouched one.
class Diagnostics : public ::testing::Test {
protected:
    // Each handle is the parent of the next, so a failed allocation stops the setup, and the test
    // body is then skipped.
    void SetUp() override {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    // Releasing the environment releases the connection and statement below it. If setup failed
    // early, env is still null, and freeing a null handle succeeds.
    void TearDown() override { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    // The handle is an untyped pointer, so the cast holds only while the OdbcObject part sits at
    // the very address the handle carries.
    OdbcObject* Stmt() { return static_cast<OdbcObject*>(stmt); }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// The length is what the driver reported, which can exceed text.size() when the buffer was too
// short.
struct Readout {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native;
    std::string text;
    SQLSMALLINT length;
};

// Passes the statement handle type even for a connection, because the driver reads the queue of
// whatever object it is given. The bufferLength goes to the driver unchecked, so it must not
// exceed the 256 bytes of the local array.
Readout ReadRec(SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT bufferLength = 256) {
    SQLCHAR state[6] = "xxxxx";
    SQLCHAR text[256] = "garbage";
    Readout r{};
    // Neither 7 nor 99 is a value these tests expect back, so a match with -1, 25 or 0 proves that
    // the driver wrote the output.
    r.native = 7;
    r.length = 99;
    r.rc = SQLGetDiagRec(SQL_HANDLE_STMT, handle, record, state, &r.native, text, bufferLength,
                         &r.length);
    r.state = reinterpret_cast<char*>(state);
    r.text = reinterpret_cast<char*>(text);
    return r;
}

// Unlike ReadRec this changes the queue: a successful call takes one record away, so two equal
// calls in a row give different results.
Readout ReadError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
    SQLCHAR state[6] = "xxxxx";
    SQLCHAR text[256] = "garbage";
    Readout r{};
    r.length = 99;
    r.rc = SQLError(env, dbc, stmt, state, &r.native, text, sizeof text, &r.length);
    r.state = reinterpret_cast<char*>(state);
    r.text = reinterpret_cast<char*>(text);
    return r;
}

TEST_F(Diagnostics, DisconnectWithoutConnectPostsOneRecord) {
    EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
    Readout first = ReadRec(dbc, 1);
    EXPECT_EQ(first.rc, SQL_SUCCESS);
    EXPECT_EQ(first.state, "08003");
    EXPECT_EQ(first.native, -1);
    EXPECT_EQ(first.text, "Connection does not exist");
    EXPECT_EQ(first.length, 25);
    // Reading past the last record still resets the outputs: the markers give way to state 00000,
    // an empty text and length 0.
    Readout second = ReadRec(dbc, 2);
    EXPECT_EQ(second.rc, SQL_NO_DATA);
    EXPECT_EQ(second.state, "00000");
    EXPECT_EQ(second.text, "");
    EXPECT_EQ(second.length, 0);
    // SQLError hands the record out once, then reports nothing.
    Readout once = ReadError(nullptr, dbc, nullptr);
    EXPECT_EQ(once.rc, SQL_SUCCESS);
    EXPECT_EQ(once.state, "08003");
    // The ReadRec calls above left the record in place for the first SQLError, which then used it
    // up.
    Readout none = ReadError(nullptr, dbc, nullptr);
    EXPECT_EQ(none.rc, SQL_NO_DATA);
    EXPECT_EQ(none.state, "00000");
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.length, 0);
}

TEST_F(Diagnostics, RecordsKeepPostingOrderAndSqlErrorGivesNewestFirst) {
    Stmt()->Post(-1, "01004", "first");
    Stmt()->Post(-1, "HYC00", "second");
    Stmt()->Post(-1, "IM001", "third");
    const char* order[] = {"first", "second", "third"};
    // Record numbers start at 1 and the array at 0, hence i - 1.
    for (SQLSMALLINT i = 1; i <= 3; ++i) EXPECT_EQ(ReadRec(stmt, i).text, order[i - 1]);
    // With three records queued, 0 and 4 lie just outside the valid range of 1 to 3.
    for (SQLSMALLINT bad : {SQLSMALLINT{0}, SQLSMALLINT{-1}, SQLSMALLINT{4}})
        EXPECT_EQ(ReadRec(stmt, bad).rc, SQL_NO_DATA) << bad;
    // SQLError takes from the end of the queue, so the texts come back in reverse posting order.
    for (const char* expected : {"third", "second", "first"})
        EXPECT_EQ(ReadError(nullptr, nullptr, stmt).text, expected);
    EXPECT_EQ(ReadError(nullptr, nullptr, stmt).rc, SQL_NO_DATA);
}

TEST_F(Diagnostics, SqlErrorPrefersStatementThenConnectionThenEnvironment) {
    static_cast<OdbcObject*>(env)->Post(-1, "HY000", "env");
    static_cast<OdbcObject*>(dbc)->Post(-1, "HY000", "dbc");
    Stmt()->Post(-1, "HY000", "stmt");
    // All three queues hold a record, so the handles passed alone decide which one is read: the
    // statement if given, else the connection, else the environment.
    EXPECT_EQ(ReadError(env, dbc, stmt).text, "stmt");
    EXPECT_EQ(ReadError(env, dbc, nullptr).text, "dbc");
    EXPECT_EQ(ReadError(env, nullptr, nullptr).text, "env");
    EXPECT_EQ(ReadError(nullptr, nullptr, nullptr).rc, SQL_INVALID_HANDLE);
}

TEST_F(Diagnostics, ShortBuffersCutTheTextAndReportTheFullLength) {
    Stmt()->Post(DiagCode::ConnectionDoesNotExist);
    struct Case {
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        std::string text;
    };
    // The buffer length includes the terminator. The text has 25 characters, so 26 bytes hold it
    // whole, 25 bytes keep 24 characters, 10 bytes keep 9, and 1 byte holds only the terminator.
    const Case cases[] = {
        {10, SQL_SUCCESS_WITH_INFO, "Connectio"},
        {25, SQL_SUCCESS_WITH_INFO, "Connection does not exis"},
        {26, SQL_SUCCESS, "Connection does not exist"},
        {1, SQL_SUCCESS_WITH_INFO, ""},
        {0, SQL_SUCCESS_WITH_INFO, "garbage"},  // nothing copied at all
    };
    for (const auto& c : cases) {
        Readout r = ReadRec(stmt, 1, c.bufferLength);
        EXPECT_EQ(r.rc, c.rc) << c.bufferLength;
        EXPECT_EQ(r.text, c.text) << c.bufferLength;
        // The full length comes back however little was copied, so a caller can size a second
        // buffer as 25 + 1.
        EXPECT_EQ(r.length, 25) << c.bufferLength;
        EXPECT_EQ(r.state, "08003");
    }
    // Null pointers for the native error and the text are accepted. State and length are still
    // delivered, and the result is a warning because the text was not.
    SQLCHAR state[6] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, nullptr, nullptr, 0, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "08003");
    EXPECT_EQ(length, 25);
}

TEST_F(Diagnostics, DiagFieldAnswers) {
    Stmt()->Post(DiagCode::NotImplemented);
    Stmt()->Post(DiagCode::FunctionNotSupported);
    struct Case {
        SQLSMALLINT record;
        SQLSMALLINT identifier;
        SQLSMALLINT bufferLength;
        SQLRETURN rc;
        std::string text;
        SQLSMALLINT length;
    };
    // The 4-byte row keeps "Not" plus the terminator and reports all 15 characters. The last four
    // rows leave buffer and length untouched, both for unanswered identifiers and for record
    // numbers outside 1 to 2; SQLGetDiagRec, by contrast, resets its outputs when there is no
    // record.
    const Case cases[] = {
        {1, SQL_DIAG_SQLSTATE, 64, SQL_SUCCESS, "HYC00", 5},
        {1, SQL_DIAG_MESSAGE_TEXT, 64, SQL_SUCCESS, "Not implemented", 15},
        {1, SQL_DIAG_MESSAGE_TEXT, 4, SQL_SUCCESS_WITH_INFO, "Not", 15},
        {1, SQL_DIAG_CLASS_ORIGIN, 64, SQL_SUCCESS, "ISO 9075", 8},
        {2, SQL_DIAG_CLASS_ORIGIN, 64, SQL_SUCCESS, "ODBC 3.0", 8},
        {1, SQL_DIAG_CONNECTION_NAME, 64, SQL_SUCCESS, "", 0},
        {1, SQL_DIAG_SERVER_NAME, 64, SQL_SUCCESS, "", 0},
        {1, SQL_DIAG_RETURNCODE, 64, SQL_ERROR, "unchanged", 99},
        {1, SQL_DIAG_SUBCLASS_ORIGIN, 64, SQL_ERROR, "unchanged", 99},
        {0, SQL_DIAG_SQLSTATE, 64, SQL_NO_DATA, "unchanged", 99},
        {3, SQL_DIAG_SQLSTATE, 64, SQL_NO_DATA, "unchanged", 99},
    };
    for (const auto& c : cases) {
        char info[64] = "unchanged";
        SQLSMALLINT length = 99;
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, c.record, c.identifier, info,
                                  c.bufferLength, &length),
                  c.rc)
            << c.record << "/" << c.identifier;
        EXPECT_EQ(std::string(info), c.text) << c.record << "/" << c.identifier;
        EXPECT_EQ(length, c.length) << c.record << "/" << c.identifier;
    }
    SQLINTEGER native = 0;
    SQLSMALLINT length = 99;
    // A numeric field ignores the buffer length of 0 and does not write the length, so 99
    // survives.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_NATIVE, &native, 0, &length),
              SQL_SUCCESS);
    EXPECT_EQ(native, -1);
    EXPECT_EQ(length, 99);
}

TEST_F(Diagnostics, DescriptorAndNullHandlesAreNeverTakenForOurs) {
    // Only the last call of the test reads this record. It passes no text buffer, so success there
    // shows as SQL_SUCCESS_WITH_INFO.
    Stmt()->Post(DiagCode::NotImplemented);
    SQLCHAR state[6] = {};
    char info[16] = {};
    // A descriptor handle's value is whatever the caller holds; it must not be dereferenced.
    SQLHANDLE descriptor = reinterpret_cast<SQLHANDLE>(0x10);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DESC, descriptor, 1, state, nullptr, nullptr, 0, nullptr),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, nullptr, 1, state, nullptr, nullptr, 0, nullptr),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DESC, descriptor, 1, SQL_DIAG_SQLSTATE, info, 16, nullptr),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, nullptr, 1, SQL_DIAG_SQLSTATE, info, 16, nullptr),
              SQL_INVALID_HANDLE);
    // The handle type is otherwise not consulted: any of ours reads its own queue.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, stmt, 1, state, nullptr, nullptr, 0, nullptr),
              SQL_SUCCESS_WITH_INFO);
}

TEST_F(Diagnostics, ClearingCallsEmptyTheQueue) {
    Stmt()->Post(DiagCode::StringTruncated);
    SQLULEN value = 0;
    // A successful attribute call is enough to drop the records an earlier call left on the
    // statement.
    EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_MAX_LENGTH, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(ReadRec(stmt, 1).rc, SQL_NO_DATA);
    static_cast<OdbcObject*>(dbc)->Post(DiagCode::StringTruncated);
    SQLHSTMT second = SQL_NULL_HSTMT;
    // Allocation clears the queue of the parent it is given, here the connection. The extra
    // statement is released with the environment in TearDown.
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &second), SQL_SUCCESS);
    EXPECT_EQ(ReadRec(dbc, 1).rc, SQL_NO_DATA);
}

}  // namespace
