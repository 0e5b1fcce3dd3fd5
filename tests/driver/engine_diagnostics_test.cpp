// Engine errors and other exceptions caught at an entry point become
// diagnostic records: native error = engine code, the engine's text, and
// the SQLSTATE of the code.
#include "driver/entry_guard.h"
#include "engine/storage/engine_error.h"

#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::odbc;
namespace ve = veldor::engine;

namespace {

// Runs callables under GuardedOn and checks that whatever they throw ends as SQL_ERROR plus one
// record on the handle. Recorder is a bare OdbcObject, so no environment or connection is needed
// and the tests read its errors queue directly. One test covers engine errors, the other covers
// standard exceptions, foreign throws and plain success.
class Recorder : public OdbcObject {};

TEST(EngineDiagnostics, EngineErrorsBecomeRecordsBySqlState) {
    // A null text means that the expected message is whatever the engine's GetErrorString gives
    // for the code.
    struct Case {
        std::uint16_t code;
        const char* state;
        const char* text;
    } cases[] = {
        {11949, "42000", "SQL error - Table or view name expected"},
        {11010, "42S02", "Invalid path or file name for table 'orders'"},
        {9729, "23000", "Duplicate key found in index 'ByName' of table 'orders'"},
        {9732, "23000", "A value must be provided for the field 'Name' in table 'orders'"},
        {10015, "28000", "Password provided for table 'orders' is invalid"},
        {10498, "28000", "Insufficient rights to table 'orders', a password is required"},
        {11016, "HY001",
         "There is insufficient operating system memory available for the current operation"},
        {11013, "HY000", "Access denied to table 'orders'"},
        {8961, "HY000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new handle for each row, so exactly one record is expected.
        Recorder handle;
        const SQLRETURN rc = GuardedOn(&handle, [&]() -> SQLRETURN {
            // Every row passes the same arguments, and each message uses only those it needs: 9729
            // names index and table but not the field. The call does not return, so the lambda has
            // to spell out its return type.
            ve::RaiseError(c.code, "orders", "Name", "ByName", "Table or view name expected");
        });
        EXPECT_EQ(rc, SQL_ERROR);
        ASSERT_EQ(handle.errors.size(), 1u);
        const Error& record = *handle.errors[0];
        EXPECT_EQ(record.nativeError, c.code);
        EXPECT_STREQ(record.sqlState, c.state);
        EXPECT_EQ(record.message, c.text != nullptr ? c.text : ve::GetErrorString(c.code));
    }
}

TEST(EngineDiagnostics, OtherExceptionsBecomeDriverRecords) {
    // The three throws share one handle, which shows that GuardedOn adds to the queue without
    // clearing it; the indexes below follow the order of the throws.
    Recorder handle;
    EXPECT_EQ(GuardedOn(&handle, []() -> SQLRETURN { throw std::bad_alloc(); }), SQL_ERROR);
    EXPECT_EQ(
        GuardedOn(&handle,
                  []() -> SQLRETURN { throw std::runtime_error("Error creating table handle."); }),
        SQL_ERROR);
    // A thrown int carries no message, so the record gets the general text, whereas the
    // runtime_error above keeps its own.
    EXPECT_EQ(GuardedOn(&handle, []() -> SQLRETURN { throw 7; }), SQL_ERROR);
    ASSERT_EQ(handle.errors.size(), 3u);
    EXPECT_STREQ(handle.errors[0]->sqlState, "HY001");
    EXPECT_EQ(handle.errors[0]->message, "Memory allocation error");
    EXPECT_STREQ(handle.errors[1]->sqlState, "HY000");
    EXPECT_EQ(handle.errors[1]->message, "Error creating table handle.");
    EXPECT_EQ(handle.errors[1]->nativeError, -1);
    EXPECT_STREQ(handle.errors[2]->sqlState, "HY000");
    EXPECT_EQ(handle.errors[2]->message, "General error");
    // Work that succeeds posts nothing and passes its answer on.
    Recorder quiet;
    EXPECT_EQ(GuardedOn(&quiet, [] { return SQL_SUCCESS_WITH_INFO; }), SQL_SUCCESS_WITH_INFO);
    EXPECT_TRUE(quiet.errors.empty());
}

}  // namespace
