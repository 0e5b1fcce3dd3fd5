// The query dataset: markers found when the text changes, preparing only
// on a good parse, statement types, opening a SELECT as the dataset, the row
// limit, and scripts that stop or go on after an error.
#include "engine/components/veldor_query.h"
#include "platform/data/database_error.h"
#include "tests/components/table_fixture.h"

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;

namespace {

// Runs queries against a small PARTS table that SetUp fills with Bolt 5, Nut 12 and Gear 7 before
// each test. Query builds a query object with text but neither prepares nor opens it, so a test
// decides when those steps happen. Error turns a raised EDatabaseError into its message and lets
// other exception types escape, so a check for "not (no error)" also demands the right type. The
// tests then follow a query from text to parameters, preparing, rows and scripts.
class QueryTest : public DataSetTest {
public:
    void SetUp() override {
        DataSetTest::SetUp();
        auto table = Table();
        table->Open();
        // The first pair fixes the element type as const char* and int; the later braces convert
        // to it.
        for (const auto& [name, qty] : {std::pair{"Bolt", 5}, {"Nut", 12}, {"Gear", 7}})
            Add(*table, name, qty);
    }

    std::unique_ptr<TVELDORQuery> Query(const std::string& sql) {
        auto query = std::make_unique<TVELDORQuery>();
        query->SetDatabaseName("Parts_DB");
        query->SQL().Add(sql);
        return query;
    }

    static std::string Error(const std::function<void()>& work) {
        try {
            work();
        } catch (const EDatabaseError& error) {
            return error.what();
        }
        return "(no error)";
    }
};

TEST_F(QueryTest, MarkersBecomeParametersWhenTheTextChanges) {
    auto query = Query("SELECT * FROM PARTS WHERE Name = :Name AND Qty > ? AND Name <> ':x'");
    // The :x inside quotes is text, so three candidates give two parameters. ASSERT stops here on
    // a wrong count, before Items(1) is read.
    ASSERT_EQ(query->GetParamsCount(), 2u);
    EXPECT_EQ(query->Params().Items(0).Name, "Name");
    EXPECT_EQ(query->Params().Items(1).Name, "");
    // The line break at the end comes from SQL().Add, which stores the text as a line.
    EXPECT_EQ(query->PreparedText(), "SELECT * FROM PARTS WHERE Name = ? AND Qty > ? AND Name <> ':x'\n");
    auto unchecked = std::make_unique<TVELDORQuery>();
    // Must come before the text is added, because the scan runs on the text change. With it off,
    // :Low stays in the prepared text.
    unchecked->SetParamCheck(false);
    unchecked->SQL().Add("SELECT * FROM PARTS WHERE Qty > :Low");
    EXPECT_EQ(unchecked->GetParamsCount(), 0u);
    EXPECT_EQ(unchecked->PreparedText(), "SELECT * FROM PARTS WHERE Qty > :Low\n");
}

TEST_F(QueryTest, AFailedPrepareLeavesTheQueryUnprepared) {
    auto query = Query("SELEC * FROM PARTS");
    EXPECT_NE(Error([&] { query->Prepare(); }), "(no error)");
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->Statement(), nullptr);
    EXPECT_EQ(query->StatementType(), stUnknown);
    // Open after the failed Prepare has to fail as well and leave the query closed, not open it on
    // a missing statement.
    EXPECT_NE(Error([&] { query->Open(); }), "(no error)");
    EXPECT_FALSE(query->GetActive());
    // The text here is one empty line, which counts as no statement and is refused with its own
    // message.
    auto empty = Query("");
    EXPECT_EQ(Error([&] { empty->Prepare(); }), "No SQL statement available");
}

TEST_F(QueryTest, OpensASelectAsItsRowsAndReRunsAfterClosing) {
    // Qty > 6 drops Bolt; sorting by Qty puts Gear (7) first and Nut (12) second.
    auto query = Query("SELECT Name, Qty FROM PARTS WHERE Qty > 6 ORDER BY Qty");
    query->Prepare();
    EXPECT_EQ(query->StatementType(), stSelect);
    query->Open();
    ASSERT_EQ(query->FieldCount(), 2u);
    EXPECT_EQ(query->RecordCount(), 2);
    EXPECT_EQ(query->Fields(0).AsString(), "Gear");
    query->Next();
    EXPECT_EQ(query->Fields(1).AsInteger(), 12);
    // For a SELECT this is the number of rows it returned.
    EXPECT_EQ(query->RowsAffected(), 2);
    EXPECT_EQ(Error([&] { query->ExecSQL(); }), "Cannot perform this operation on an open dataset");
    // A prepared query holds its tables read-only: it lets them go first.
    query->UnPrepare();
    auto table = Table();
    table->Open();
    // Cog's 9 passes the condition, so the next Open, with no Prepare call before it, must run the
    // statement again and find 7, 9 and 12.
    Add(*table, "Cog", 9);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 3);
    query->Close();
    // Set while closed and seen at the next Open. The one row kept is Gear, the lowest Qty, so the
    // limit cuts the sorted result; cutting the unsorted matches would have kept Nut.
    query->SetMaxRowCount(1);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 1);
    EXPECT_EQ(query->Fields(0).AsString(), "Gear");
}

TEST_F(QueryTest, StatementTypesFollowTheStatementKinds) {
    const std::pair<std::uint8_t, TSQLStatementType> kinds[] = {
        {1, stSelect}, {2, stInsert}, {3, stUpdate}, {4, stDelete}, {5, stCreateTable},
        {6, stAlterTable}, {7, stDropTable}, {8, stCreateIndex}, {9, stDropIndex}, {0, stUnknown},
    };
    // The int cast makes a failure print the kind as a number; a uint8_t would be streamed as a
    // character.
    for (const auto& [kind, type] : kinds) EXPECT_EQ(StatementTypeOfKind(kind), type) << int{kind};
}

// The second statement does not parse: without a handler the script stops
// there and the error reaches the caller; a handler that clears the stop
// flag lets the script go on with the third.
TEST_F(QueryTest, ScriptsStopOnAnErrorUnlessTheHandlerSaysGoOn) {
    auto query = std::make_unique<TVELDORQuery>();
    query->SetDatabaseName("Parts_DB");
    query->SQLScript().Add("SELECT * FROM PARTS;");
    query->SQLScript().Add("SELEC nothing;");
    query->SQLScript().Add("SELECT * FROM NOSUCH;");
    EXPECT_NE(Error([&] { query->ExecSQLScript(); }), "(no error)");
    std::vector<std::string> errors;
    // The error arrives as an exception_ptr, so the handler must rethrow it to read its text.
    query->OnScriptError = [&](TVELDORQuery&, const std::exception_ptr& error, bool& stop) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        stop = false;
    };
    EXPECT_EQ(Error([&] { query->ExecSQLScript(); }), "(no error)");
    // The first statement runs without error, so the two entries are the parse error and then the
    // unknown table. The second naming NOSUCH shows that the script got past its broken statement.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("NOSUCH"), std::string::npos) << errors[1];
}

}  // namespace
