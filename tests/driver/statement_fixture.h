// Statements through the unixODBC Driver Manager on tables this process
// makes with the engine first (and closes again, so that only the driver
// has them open): ALLTYPES (one field of each type; row 1 holds values, row
// 2 is all NULL), NUMBERS (one integer I, empty), and PEOPLE_WE and
// PEOPLE_RU (one name each, in a Windows-1252 and a Windows-1251 table),
// and SECRET (empty, encrypted with the password "secret").
#pragma once

#include "engine/components/veldor_database.h"
#include "engine/components/veldor_table.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"
#include "platform/data/stream.h"
#include "tests/storage/fake_table.h"
#include "tests/support/odbc_config.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

namespace veldor::test {

// The memo of ALLTYPES row 1: 2,500 bytes.
inline std::string LongMemo() {
    // The letters run from a to z over and over, and the last of the 2,500 is a d (2499 % 26 = 3).
    // A reader that takes 999 bytes at a time breaks off in the middle of a run, so a lost or
    // repeated piece spoils the sequence.
    std::string memo;
    for (int i = 0; memo.size() < 2500; ++i) memo += static_cast<char>('a' + i % 26);
    return memo;
}

// One configuration and one set of tables for the whole program: the
// installer library caches what it read of an odbc.ini by data source name,
// so a data source cannot move to another directory within one process.
class StatementTables {
public:
    // The first call builds the tables and later calls return the same object, which lives until
    // the program ends. Rows that a test adds therefore stay there for the tests after it.
    static StatementTables& Instance() {
        static StatementTables tables;
        return tables;
    }

    PrivateOdbcConfig config;

private:
    // The member config is constructed before this body runs, so its directory is there for the
    // tables, and the data source then points at that same directory.
    StatementTables() {
        MakeTables();
        config.AddDataSource("VeldorStmt", {{"DataPath", config.Dir().Path().string()}});
    }

    // The people definition is reused and changed between calls, so the order counts: encryption
    // is switched on last, after PEOPLE_WE has been made, or that table would be encrypted as
    // well.
    void MakeTables() {
        engine::TVELDORDatabase database;
        database.SetDatabaseName("Stmt_DB");
        database.SetDirectory(config.Dir().Path().string());
        database.Open();
        MakeTable(database, "ALLTYPES", AllTypes());
        FillAllTypes();
        engine::TTableDefinition numbers;
        numbers.data.fields = {MakeField("I", engine::fldInteger)};
        engine::LayOutFields(numbers.data.fields);
        numbers.indexes = {engine::TIndexDefinition()};
        MakeTable(database, "NUMBERS", numbers);
        engine::TTableDefinition people;
        people.data.fields = {MakeField("Name", engine::fldString, 20)};
        engine::LayOutFields(people.data.fields);
        people.data.languageId = 0x0419;  // Russian: Windows-1251
        people.indexes = {engine::TIndexDefinition()};
        MakeTable(database, "PEOPLE_RU", people);
        AddName("PEOPLE_RU", "\xC8\xE2\xE0\xED");  // "Иван" in Windows-1251
        people.data.languageId = 0;  // the engine's own: Windows-1252
        MakeTable(database, "PEOPLE_WE", people);
        AddName("PEOPLE_WE", "Cr\xEApe");  // "Crêpe" in Windows-1252
        people.data.encrypted = true;
        people.data.password = "secret";
        MakeTable(database, "SECRET", people);
    }

    // The name is given as bytes already in the table's own code page; nothing here converts it.
    static void AddName(const std::string& tableName, const char* name) {
        auto table = Table(tableName);
        table->Open();
        table->Append();
        char value[21] = {};  // the field's whole native size
        // At most 20 bytes are copied into the zeroed 21, so the last one stays zero and ends the
        // text even for a name of full length.
        std::strncpy(value, name, sizeof value - 1);
        table->Fields(0).SetData(value);
        table->Post();
    }

    static engine::TTableDefinition AllTypes() {
        using namespace veldor::engine;
        TTableDefinition definition;
        definition.data.fields = {
            MakeField("S", fldString, 20),      MakeField("SI", fldSmallInt),
            MakeField("I", fldInteger),         MakeField("W", fldWord),
            MakeField("B", fldBoolean),         MakeField("F", fldFloat),
            MakeField("D", fldBCD, 0, 0, 2),    MakeField("DT", fldDate),
            MakeField("T", fldTime),            MakeField("TS", fldTimeStamp),
            MakeField("M", fldBlob, 0, fsbMemo), MakeField("BY", fldBytes, 4),
            MakeField("U", fldUnsignedInteger), MakeField("BL", fldBlob, 0, fsbBinary)};
        LayOutFields(definition.data.fields);
        definition.data.blobBlockSize = 512;
        definition.indexes = {TIndexDefinition()};
        return definition;
    }

    // The table is closed as soon as it is made, and rows are added later through a table object
    // of their own. ASSERT_EQ returns only from this function, so a failure is recorded but the
    // caller goes on.
    static void MakeTable(engine::TVELDORDatabase& database, const std::string& name,
                          const engine::TTableDefinition& definition) {
        engine::TDataTable* table = nullptr;
        ASSERT_EQ(database.Handle()->CreateDataTable(name, definition, false, false, table), 0);
        ASSERT_EQ(database.Handle()->CloseDataTable(table, false), 0);
    }

    // The table comes back unopened, and the caller opens it. The database name must be the one
    // MakeTables gave its database.
    static std::unique_ptr<engine::TVELDORTable> Table(const std::string& name) {
        auto table = std::make_unique<engine::TVELDORTable>();
        table->SetDatabaseName("Stmt_DB");
        table->SetTableName(name);
        return table;
    }

    // Callers spell out T because a plain literal would be an int or a double: -7 for SI has to
    // reach SetData as two bytes.
    template <class T>
    static void Put(engine::TVELDORTable& table, const char* field, T value) {
        table.FieldByName(field).SetData(&value);
    }

    static void PutBlob(engine::TVELDORTable& table, const char* field, const std::string& bytes) {
        platform::TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // Writing leaves the position behind the last byte, so the stream is rewound before the
        // field loads from it.
        stream.SetPosition(0);
        table.FieldByName(field).LoadFromStream(stream);
    }

    static void FillAllTypes() {
        auto table = Table("ALLTYPES");
        table->Open();
        table->Append();
        // The three trailing blanks are deliberate test data: clients are expected to read "Smith"
        // with length 5.
        const char name[21] = "Smith   ";
        table->FieldByName("S").SetData(name);
        Put<std::int16_t>(*table, "SI", -7);
        Put<std::int32_t>(*table, "I", 42);
        Put<std::uint16_t>(*table, "W", 65535);
        Put<std::uint16_t>(*table, "B", 1);
        Put<double>(*table, "F", 2.5);
        Put<double>(*table, "D", -12.5);
        Put<std::int32_t>(*table, "DT", DayNumber(2001, 2, 1));
        // Milliseconds since midnight: 13:43:36.250 is 49,416 seconds, so 49,416,250.
        Put<std::int32_t>(*table, "T", ((13 * 60 + 43) * 60 + 36) * 1000 + 250);
        // Whole days in milliseconds plus the time of day. The factor is a double, since the
        // product would overflow a 32-bit integer.
        Put<double>(*table, "TS", DayNumber(2001, 2, 1) * 86400000.0 + ((13 * 60 + 43) * 60 + 36) * 1000 + 250);
        PutBlob(*table, "M", LongMemo());
        const unsigned char bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
        table->FieldByName("BY").SetData(bytes);
        // The value is above 2,147,483,647, so it needs 64 bits here, and reading it as a signed
        // 32-bit integer has to fail.
        Put<std::int64_t>(*table, "U", 4000000000LL);
        // The length is passed because the first byte is zero; without it the string would be
        // empty.
        PutBlob(*table, "BL", std::string("\x00\x01\x02", 3));
        table->Post();
        // A row posted with no field set is the all-NULL row 2.
        table->Append();
        table->Post();
    }
};

// Each test gets an environment, connection and statement of its own, while the tables behind them
// are shared.
class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        // The version has to be set before a connection is allocated; the Driver Manager refuses
        // the allocation otherwise.
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        SQLCHAR dsn[] = "VeldorStmt";
        ASSERT_EQ(SQLConnect(dbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    // Handles go in the reverse order of their making, and the connection is closed before it is
    // freed. This also runs when SetUp stopped halfway; the handles not yet made are still null,
    // and the calls then just return an error.
    void TearDown() override {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    SQLRETURN Exec(const std::string& sql) {
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    }

    // "STATE native message" of the statement's first record, or "none".
    std::string Diagnostic(SQLSMALLINT record = 1) {
        // Five characters of SQLSTATE and the terminator.
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc)) return "none";
        return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
               reinterpret_cast<char*>(text);
    }

    // With no record this gives "none", which is shorter than five characters and so comes through
    // whole.
    std::string State() { return Diagnostic().substr(0, 5); }

    // Binding this reference builds the tables on first use, before SetUp connects to them.
    PrivateOdbcConfig& config = StatementTables::Instance().config;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

}  // namespace veldor::test
