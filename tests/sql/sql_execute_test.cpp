// SELECT execution over one table: plain and computed columns, WHERE,
// ORDER BY, DISTINCT, grouping with HAVING, row limits, progress, result
// tables and the statements not run yet.
#include "engine/storage/data_session.h"
#include "engine/storage/file_list.h"
#include "tests/sql/sql_table_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

using SelectTest = SqlTableTest;

TEST_F(SelectTest, WhereOnIndexedAndPlainColumnsAndOrder) {
    EXPECT_EQ(Query("SELECT ID, Name FROM items WHERE ID < 4 ORDER BY ID"),
              (Rows{{"1", MakeItemRow(1).name}, {"2", MakeItemRow(2).name},
                    {"3", MakeItemRow(3).name}}));
    // Qty has no index: evaluated per row; together with an indexed part.
    EXPECT_EQ(Query("SELECT ID FROM items WHERE ID <= 10 AND Qty > 40 ORDER BY ID DESC"),
              (Rows{{"8"}, {"5"}, {"2"}}));
    // With the constant on the left, the comparison must be turned round: 3 > ID means ID < 3,
    // which leaves 1 and 2. ORDER BY 1 sorts by the first selected column.
    EXPECT_EQ(Query("SELECT ID FROM items WHERE 3 > ID ORDER BY 1"), (Rows{{"1"}, {"2"}}));
}

TEST_F(SelectTest, ResultColumnNames) {
    TDataCursor& result = Run(
        "SELECT Qty, SUM(Qty), Qty * 2, Qty, COUNT(*), AVG(Price) AS Mean FROM items GROUP BY Qty");
    // A name given with AS wins. Otherwise an aggregate is named after its function and argument,
    // a computed column is "Expression", and the second Qty gets "_1" to keep the names distinct.
    EXPECT_EQ(Names(result), (std::vector<std::string>{"Qty", "Sum Of Qty", "Expression", "Qty_1",
                                                       "Count Of *", "Mean"}));
}

TEST_F(SelectTest, PlainColumnCopiesOnlyTheFieldsShape) {
    // A source field with a check, a default and a required flag, and an
    // auto-increment: the result keeps type, size and description only.
    TTableDefinition definition;
    definition.data.fields = {veldor::test::MakeField("N", fldInteger, 0, fsbAutoInc),
                              veldor::test::MakeField("S", fldString, 8)};
    // Index 1 in this list is the field S, which the result returns as position 2, since positions
    // count from 1.
    definition.data.fields[1].SetRequired(true);
    definition.data.fields[1].SetMinimum("b");
    definition.data.fields[1].SetDefault("zz");
    definition.data.fields[1].SetDescription("said");
    // The layout is worked out once the list of fields is complete and before the table is created
    // from it.
    LayOutFields(definition.data.fields);
    TDataTable* table = nullptr;
    ASSERT_EQ(directory->CreateDataTable("shaped", definition, false, false, table), 0);
    // The creating handle is closed first, and the query then opens the table by name.
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    TDataCursor& result = Run("SELECT N, S FROM shaped");
    const TFieldDefinition& n = result.GetFieldDefinitionByPos(1);
    const TFieldDefinition& s = result.GetFieldDefinitionByPos(2);
    EXPECT_EQ(n.GetType(), fldInteger);
    // The result holds copied values, so its N must not number rows of its own.
    EXPECT_FALSE(n.IsAutoIncrement());
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.GetDescription(), "said");
    // With the source's rules kept, a result row holding a NULL or a value below "b" would break
    // them.
    EXPECT_FALSE(s.GetRequired());
    EXPECT_EQ(s.GetMinimum(), "");
    EXPECT_EQ(s.GetDefault(), "");
}

// COUNT(*) counts rows and COUNT(Price) the prices present. Group 2 holds rows 2, 7 and 12, and
// row 7 has no price, so the counts are 3 and 2, and the average is 15.5 / 2 = 7.75.
TEST_F(SelectTest, DistinctGroupingHavingAndAverageOverNulls) {
    // No ORDER BY is given, yet the distinct values come out sorted, with NULL first.
    EXPECT_EQ(Query("SELECT DISTINCT Grp FROM items"),
              (Rows{{"NULL"}, {"0"}, {"1"}, {"2"}, {"3"}, {"4"}}));
    // AVG divides by the values present; groups in descending order.
    TDataCursor& grouped = Run("SELECT Grp, COUNT(*), COUNT(Price), AVG(Price) FROM items "
                               "WHERE ID <= 12 GROUP BY Grp ORDER BY Grp DESC");
    // Rows 1..12: Grp n%5 (9 NULL); Price NULL for 1 and 7.
    EXPECT_EQ(Read(grouped), (Rows{{"4", "1", "1", "3"},
                                   {"3", "2", "2", "7.875"},
                                   {"2", "3", "2", "7.75"},
                                   {"1", "3", "2", "7.625"},
                                   {"0", "2", "2", "4.375"},
                                   {"NULL", "1", "1", "9.25"}}));
    // The condition is tested on the finished sums, so groups whose total is 50 or less drop out
    // whole, NULL, 1 and 4 among them.
    EXPECT_EQ(Query("SELECT Grp, SUM(Qty) FROM items WHERE ID <= 12 GROUP BY Grp "
                    "HAVING SUM(Qty) > 50"),
              (Rows{{"0", "64"}, {"2", "111"}, {"3", "74"}}));
}

// HAVING MAX(...) tests the MAX column even when a SUM over the same
// argument comes first.
TEST_F(SelectTest, HavingMatchesAggregateKindAndArgument) {
    // Group 2 tells the two apart: its sum is 111, but its largest Qty is not above 60. Matching
    // by argument alone would test the sum and let it in.
    EXPECT_EQ(Query("SELECT Grp, SUM(Qty), MAX(Qty) FROM items WHERE ID <= 12 GROUP BY Grp "
                    "HAVING MAX(Qty) > 60"),
              (Rows{{"0", "64", "64"}, {"3", "74", "74"}}));
    // HAVING looks its aggregates up among the selected columns, and MIN(Qty) is not one of them.
    EXPECT_EQ(RunError("SELECT Grp, SUM(Qty) FROM items GROUP BY Grp HAVING MIN(Qty) > 1"),
              "Expression in HAVING clause not found in source columns");
}

// A limit applies to the rows the query returns: after DISTINCT, grouping
// and ORDER BY; 0 returns none, also for an aggregate row.
TEST_F(SelectTest, RowLimitCountsFinalRows) {
    statement.PrepareStatement("SELECT ID, Qty FROM items ORDER BY Qty DESC");
    statement.SetMaxNumOfRows(2);
    // Rows 30 and 60 hold the two largest values of the whole table. A limit applied while reading
    // would have sorted just the first two rows read.
    EXPECT_EQ(Read(*statement.ExecuteStatement()), (Rows{{"30", "80"}, {"60", "79"}}));
    statement.PrepareStatement("SELECT Grp, COUNT(*) FROM items GROUP BY Grp");
    statement.SetMaxNumOfRows(2);
    // The counts 6 and 11 cover all rows of their groups, so the limit cut the list of groups and
    // not the rows being counted.
    EXPECT_EQ(Read(*statement.ExecuteStatement()), (Rows{{"NULL", "6"}, {"0", "11"}}));
    statement.PrepareStatement("SELECT ID FROM items");
    statement.SetMaxNumOfRows(3);
    EXPECT_EQ(Read(*statement.ExecuteStatement()).size(), 3u);
    // The two aggregates would return one row even from an empty table, so they show that 0 holds
    // back that row as well.
    for (const char* text : {"SELECT ID FROM items", "SELECT COUNT(*) FROM items",
                             "SELECT SUM(Qty) FROM items"}) {
        statement.PrepareStatement(text);
        statement.SetMaxNumOfRows(0);
        EXPECT_TRUE(Read(*statement.ExecuteStatement()).empty()) << text;
    }
}

// Each execution starts from the prepared filters; results are refilled.
TEST_F(SelectTest, ReExecutionStartsFromThePreparedState) {
    statement.PrepareStatement("SELECT ID FROM items WHERE Qty > 70 AND ID < 20");
    const Rows first = Read(*statement.ExecuteStatement());
    EXPECT_EQ(first, (Rows{{"8"}, {"19"}}));
    // The cursor on the source table stays with the prepared statement. Its filters are counted
    // after the first run, so a second run that added its own on top would raise the number.
    const TDataCursor& source = *statement.MainQuery().SourceTables[0]->Cursor;
    const std::size_t filters = source.GetFilterCount();
    EXPECT_EQ(Read(*statement.ExecuteStatement()), first);
    EXPECT_EQ(source.GetFilterCount(), filters);
    // The count is that of the latest run, rows 8 and 19, and not the sum of both runs.
    EXPECT_EQ(statement.GetRowsAffected(), 2);
    // The wish has to be set before preparing, because preparing decides whether the result can be
    // live, as the next check shows without any execution.
    statement.SetWantLiveResult(true);
    statement.PrepareStatement("SELECT ID, Qty FROM items WHERE ID > 57 ORDER BY ID");
    EXPECT_TRUE(statement.GetIsLiveResult());
    EXPECT_EQ(Read(*statement.ExecuteStatement()).size(), 3u);
    // Reading a live result to its end must not leave the next execution at the end: rows 58, 59
    // and 60 come again.
    EXPECT_EQ(Read(*statement.ExecuteStatement()).size(), 3u);
}

TEST_F(SelectTest, SumsRunInSixtyFourBitsAndOverflowIsAConversionError) {
    TTableDefinition definition;
    definition.data.fields = {veldor::test::MakeField("V", fldInteger),
                              veldor::test::MakeField("S", fldSmallInt)};
    LayOutFields(definition.data.fields);
    TDataTable* table = nullptr;
    ASSERT_EQ(directory->CreateDataTable("big", definition, false, false, table), 0);
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    {
        // The cursor has a block of its own, so it is gone before the queries open the table.
        TDataCursor cursor(directory);
        cursor.SetTableName("big");
        cursor.OpenCursor();
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        // V adds up to 2,000,000,000, then 4,000,000,000, then 2,000,000,000 again; the middle
        // value does not fit 32 bits, the last one does. S adds up to 3 * 30,000 = 90,000, more
        // than its own 16-bit type can hold.
        for (std::int32_t v : {2'000'000'000, 2'000'000'000, -2'000'000'000}) {
            const std::int16_t s = 30000;
            cursor.InitRecord(record.data());
            // Values are passed by address and must have the field's exact width, hence the 32-bit
            // v and the 16-bit s.
            cursor.PutField(1, record.data(), false, &v);
            cursor.PutField(2, record.data(), false, &s);
            cursor.AppendRecord(record.data(), false);
        }
    }
    // The running total passes 2^31 and comes back.
    EXPECT_EQ(Query("SELECT SUM(V), SUM(S) FROM big"), (Rows{{"2000000000", "90000"}}));
    // The lambda runs at once and turns the exception into text. If nothing is thrown it returns
    // an empty string, and the search below fails.
    const std::string message = [&] {
        try {
            // Without the negative row the total ends at 4,000,000,000, which no longer fits the
            // 32-bit result column.
            Run("SELECT SUM(V) FROM big WHERE V > 0");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    }();
    EXPECT_NE(message.find("4000000000"), std::string::npos) << message;
}

TEST_F(SelectTest, ProgressReportsPercentAndStops) {
    // What the callback saw. A stopAt of 0 lets the query run to its end.
    struct Seen {
        std::vector<std::uint16_t> percents;
        std::size_t stopAt = 0;
    } seen;
    statement.PrepareStatement("SELECT ID FROM items WHERE Code = 'ax'");
    // The lambda captures nothing and reaches its state through the context pointer, so seen has
    // to outlive each execution that reports to it.
    statement.SetQueryProgressCallback(&seen, [](void* context, std::uint16_t percent,
                                                 bool& proceed) {
        auto& s = *static_cast<Seen*>(context);
        s.percents.push_back(percent);
        // The answer stays false from the chosen call on, should the engine ask again.
        if (s.stopAt != 0 && s.percents.size() >= s.stopAt) proceed = false;
    });
    const std::size_t all = Read(*statement.ExecuteStatement()).size();
    ASSERT_FALSE(seen.percents.empty());
    EXPECT_EQ(seen.percents.back(), 100);
    // A first report below 100 shows that progress came during the reading and not just at its
    // end.
    EXPECT_LT(seen.percents.front(), 100);
    // Clears the list and asks for a stop at the 30th report. The object keeps its address, so the
    // callback set above still writes to it.
    seen = {{}, 30};
    // A stopped query does not fail: it returns the rows found so far.
    EXPECT_LT(Read(*statement.ExecuteStatement()).size(), all);
    // Nothing to read is all done, not a division by zero.
    seen = {};
    statement.PrepareStatement("SELECT ID FROM items WHERE ID > 1000");
    statement.SetQueryProgressCallback(&seen, [](void* context, std::uint16_t percent, bool&) {
        static_cast<Seen*>(context)->percents.push_back(percent);
    });
    EXPECT_TRUE(Read(*statement.ExecuteStatement()).empty());
    statement.PrepareStatement("SELECT COUNT(*) FROM items WHERE ID > 1000");
    statement.SetQueryProgressCallback(&seen, [](void* context, std::uint16_t percent, bool&) {
        static_cast<Seen*>(context)->percents.push_back(percent);
    });
    // COUNT over no rows still yields one row, holding 0.
    EXPECT_EQ(Read(*statement.ExecuteStatement()), (Rows{{"0"}}));
    // The list is not cleared between the two statements, so this single 100 is everything both of
    // them reported.
    EXPECT_EQ(seen.percents, (std::vector<std::uint16_t>{100}));
}

// A named INTO result stays next to the statement's tables; the unnamed
// result is a temporary table that goes with the statement.
TEST_F(SelectTest, IntoPlainNameLandsInTheStatementDirectory) {
    Run("SELECT ID, Name INTO kept FROM items WHERE ID < 3");
    statement.PrepareStatement("SELECT ID FROM kept");
    EXPECT_EQ(Read(*statement.ExecuteStatement()), (Rows{{"1"}, {"2"}}));
    // Either spelling of the file name is accepted, which matters where file names are
    // case-sensitive.
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.DAT") || std::filesystem::exists(dir / "KEPT.DAT"));
    // This saves the current result, the IDs read from kept, so it has to come before the next
    // statement is prepared. The new table has that one column, and SELECT * returns just the IDs.
    statement.SaveResultToTable("copied");
    statement.PrepareStatement("SELECT * FROM copied");
    EXPECT_EQ(Read(*statement.ExecuteStatement()), (Rows{{"1"}, {"2"}}));
}

TEST_F(SelectTest, ErrorsOfPreparationAndWhatIsNotRunYet) {
    // Each text breaks one rule. The name in quotes is empty where the column was written without
    // a table prefix, and "ORDER BY 2" fails because a single column is selected. Name is a real
    // column of the table, but sorting by it fails because it is not selected.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"SELECT Qty, COUNT(*) FROM items",
         "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
        {"SELECT Qty FROM items HAVING Qty > 1",
         "A GROUP BY clause must exist in order to use the HAVING clause"},
        {"SELECT Nope FROM items",
         "Invalid column name 'Nope' or table correlation name '' specified in source columns"},
        {"SELECT Qty FROM items ORDER BY 2", "Invalid column number '2' specified in ORDER BY clause"},
        {"SELECT Qty FROM items ORDER BY Name",
         "Invalid column name 'Name' or table correlation name '' specified in ORDER BY clause"},
        {"SELECT Qty, COUNT(*) FROM items GROUP BY Price",
         "Invalid column name 'Price' or table correlation name '' specified in GROUP BY clause"},
        {"SELECT * AS x FROM items",
         "Invalid use of column correlation name 'x' for '*' specified in source columns"},
        {"SELECT Qty FROM items WHERE Qty", "WHERE or JOIN clause must be a boolean expression"},
        {"SELECT Qty FROM items WHERE z.Qty = 1",
         "Table correlation name 'z' referenced in WHERE clause is not defined in the FROM clause"},
        {"SELECT Qty, COUNT(*) FROM items GROUP BY Qty HAVING Qty",
         "HAVING clause must be a boolean expression"},
        {"SELECT a.ID FROM items a, items b", "Joins are not supported yet"},
        {"SELECT a.ID FROM items a LEFT OUTER JOIN items b ON a.ID = b.ID",
         "Joins are not supported yet"},
        {"SELECT ID FROM items WHERE ID IN (SELECT Qty FROM items)",
         "Sub-select queries are not supported yet"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunError(c.text), c.message) << c.text;
}

// The messages that need many columns, wide expressions or BLOBs.
TEST_F(SelectTest, LimitAndBlobMessages) {
    TTableDefinition definition;
    definition.data.fields = {veldor::test::MakeField("K", fldInteger),
                              veldor::test::MakeField("Memo", fldBlob, 0, fsbMemo)};
    LayOutFields(definition.data.fields);
    // The table has a memo field, so the definition also sets the size of the blocks its contents
    // are stored in.
    definition.data.blobBlockSize = 512;
    TDataTable* table = nullptr;
    ASSERT_EQ(directory->CreateDataTable("notes", definition, false, false, table), 0);
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    EXPECT_EQ(RunError("SELECT K, Memo, COUNT(*) FROM notes GROUP BY K, Memo"),
              "Invalid BLOB column 'Memo' specified in GROUP BY clause");
    EXPECT_EQ(RunError("SELECT DISTINCT K, Memo FROM notes"),
              "Invalid BLOB column 'Memo' specified in DISTINCT clause");
    // Each list starts with one entry and the loop adds 1024 more, which makes 1025, one above the
    // limit.
    std::string columns = "ID";
    std::string order = "1";
    for (int i = 1; i < 1025; ++i) columns += ", ID", order += ", 1";
    EXPECT_EQ(RunError("SELECT " + columns + " FROM items"),
              "Maximum number of columns (1024) in result set exceeded");
    // The same column may be repeated, so the entries are counted as written and not as distinct
    // columns.
    EXPECT_EQ(RunError("SELECT ID FROM items ORDER BY " + order),
              "Maximum number of columns (1024) in ORDER BY clause exceeded");
    EXPECT_EQ(RunError("SELECT ID, COUNT(*) FROM items GROUP BY " + order),
              "Maximum number of columns (1024) in GROUP BY clause exceeded");
    // 26 names joined together. The expression is valid, but its result is too wide for a column.
    std::string wide = "Name";
    for (int i = 0; i < 25; ++i) wide += " || Name";
    // The engine cuts long messages; the start names the expression.
    EXPECT_EQ(RunError("SELECT " + wide + " FROM items").rfind("Column expression '" + wide, 0),
              0u);
}

// BLOB columns are copied into the result; WITH LOCKS and INTO MEMORY run.
TEST_F(SelectTest, MemoColumnsLocksAndMemoryResults) {
    TTableDefinition definition;
    definition.data.fields = {veldor::test::MakeField("K", fldInteger),
                              veldor::test::MakeField("Memo", fldBlob, 0, fsbMemo)};
    LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    TDataTable* table = nullptr;
    ASSERT_EQ(directory->CreateDataTable("notes", definition, false, false, table), 0);
    ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    // The longest memo needed is 2000 bytes; both memos are cut from the front of this text.
    const std::string text(3000, 'm');
    {
        TDataCursor cursor(directory);
        cursor.SetTableName("notes");
        cursor.OpenCursor();
        std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
        // Row 2 is stored before row 1, so ORDER BY K has to swap them, and each memo must move
        // with its row.
        for (std::int32_t k : {2, 1}) {
            cursor.InitRecord(record.data());
            cursor.PutField(1, record.data(), false, &k);
            // The memo is opened on the record buffer, filled, stored with the record and freed
            // last. Freed before AppendRecord, its contents would be gone when the record is
            // stored.
            ASSERT_EQ(cursor.OpenBlob(2, record.data(), false, bomReadWrite), 0);
            // Memos of 2000 and 1000 bytes: each spans several 512-byte blocks, and the differing
            // lengths show at once if two are mixed up.
            ASSERT_EQ(cursor.PutBlob(2, record.data(), false, k * 1000, text.data(), 0), 0);
            cursor.AppendRecord(record.data(), false);
            cursor.FreeAllBlobs();
        }
    }
    // The memos copied in memory and on disk, and from either into a saved table.
    const auto checkMemos = [&](TDataCursor& result) {
        std::vector<std::uint8_t> record(result.GetRecordSize(), 0);
        result.SetToBegin();
        // The key doubles as the expected length, 1000 bytes for row 1 and 2000 for row 2, so this
        // also checks the order of the rows.
        for (std::int32_t k : {1, 2}) {
            ASSERT_EQ(result.GetNextRecord(record.data()), 0);
            std::int32_t size = 0;
            std::int32_t read = 0;
            ASSERT_EQ(result.OpenBlob(2, record.data(), false, bomRead), 0);
            ASSERT_EQ(result.GetBlobSize(2, record.data(), false, size), 0);
            ASSERT_EQ(size, k * 1000);
            // The buffer is sized from GetBlobSize first, because GetBlob writes straight into it.
            std::string bytes(static_cast<std::size_t>(size), '\0');
            ASSERT_EQ(result.GetBlob(2, record.data(), false, read, size, bytes.data(), 0), 0);
            EXPECT_EQ(bytes, text.substr(0, static_cast<std::size_t>(size)));
            result.FreeAllBlobs();
        }
    };
    // The default limit keeps the small result in memory, and a limit of 0 forces it to disk, so
    // the same checks cover both ways of copying.
    for (const std::int64_t limit : {TDataQuery::kDefaultMemoryResultLimit, std::int64_t{0}}) {
        statement.PrepareStatement("SELECT K, Memo FROM notes WHERE K > 0 ORDER BY K WITH LOCKS");
        statement.SetMemoryResultLimit(limit);
        TDataCursor& result = *statement.ExecuteStatement();
        EXPECT_EQ(result.GetInMemory(), limit != 0);
        checkMemos(result);
        // A name for each round, so the second save does not meet the table of the first.
        const std::string saved = limit != 0 ? "fromMemory" : "fromDisk";
        statement.SaveResultToTable(saved);
        checkMemos(Run("SELECT * FROM " + saved));
    }
    // A computed memo has no bound known before it runs.
    EXPECT_FALSE(Run("SELECT K, Memo || 'x' FROM notes").GetInMemory());
    // The read locks went with the query: another one takes them again.
    EXPECT_EQ(Query("SELECT K INTO MEMORY twice FROM notes WITH LOCKS"), (Rows{{"2"}, {"1"}}));
}

// Names of the memory files the process holds.
std::vector<std::string> MemoryFiles() {
    std::vector<std::string> names;
    ListFiles(names, "*.*", true);
    return names;
}

// An unnamed result lies in memory while the rows the filters can leave,
// times the record size, fit the limit; one byte less puts it on disk.
// The rows are the same either way, through every sort, and a memory
// result goes with the statement.
TEST_F(SelectTest, ResultPlacementFollowsTheRowsTheFiltersLeave) {
    // A condition on Qty has no index and so does not lower the bound: it stays at 10 however many
    // rows pass. An aggregate without GROUP BY is bound to one row, and a row limit of 3 caps a
    // whole table at 3.
    const struct {
        const char* text;
        std::int64_t rows;  // the bound: visible rows after index filters
        // -1 sets no row limit.
        std::int32_t maxRows = -1;
    } cases[] = {
        {"SELECT ID, Name FROM items WHERE ID <= 10 ORDER BY Name DESC", 10},
        {"SELECT DISTINCT Grp FROM items WHERE ID <= 10", 10},
        {"SELECT Grp, COUNT(*), AVG(Price), SUM(Qty) FROM items WHERE ID <= 10 GROUP BY Grp "
         "HAVING SUM(Qty) > 0 ORDER BY 2, 1",
         10},
        {"SELECT ID, Qty FROM items WHERE ID <= 10 AND Qty > 0", 10},
        {"SELECT SUM(Qty), MAX(Price) FROM items", 1},
        {"SELECT ID, Code FROM items ORDER BY Code, ID", kRows},
        {"SELECT ID FROM items", 3, 3},
    };
    for (const auto& c : cases) {
        statement.PrepareStatement(c.text);
        statement.SetMaxNumOfRows(c.maxRows);
        // The first run uses the default limit. It is needed to learn the record size, from which
        // the exact limit is worked out.
        TDataCursor& first = *statement.ExecuteStatement();
        ASSERT_TRUE(first.GetInMemory()) << c.text;
        // The rows are copied out now, because the next execution replaces the result they come
        // from.
        const Rows expected = Read(first);
        // For 10 rows of 40 bytes, say, the bound is 400: a limit of 400 still keeps the result in
        // memory, and 399 sends it to disk.
        const std::int64_t bound = c.rows * first.GetRecordSize();
        for (const auto& [limit, inMemory] : {std::pair{bound, true}, {bound - 1, false}}) {
            // The statement is not prepared again: the limit takes effect at the next execution.
            statement.SetMemoryResultLimit(limit);
            TDataCursor& result = *statement.ExecuteStatement();
            EXPECT_EQ(result.GetInMemory(), inMemory) << c.text << " limit " << limit;
            EXPECT_EQ(Read(result), expected) << c.text << " limit " << limit;
            EXPECT_EQ(statement.GetRowsAffected(), static_cast<std::int64_t>(expected.size()));
        }
        // Back to the default, so a statement that has just written to disk must also manage the
        // way back.
        statement.SetMemoryResultLimit(TDataQuery::kDefaultMemoryResultLimit);
        EXPECT_EQ(Read(*statement.ExecuteStatement()), expected) << c.text;
    }
    // The result of the last case is still held here. Preparing the next statement must release
    // it, and the empty list below also proves that no earlier case left a file behind.
    EXPECT_FALSE(MemoryFiles().empty());
    statement.PrepareStatement("SELECT ID FROM items ORDER BY ID DESC");
    EXPECT_TRUE(MemoryFiles().empty());
}

// Thousands of rows sorted in memory come out as on disk.
TEST_F(SelectTest, LargerSortsAgreeInMemoryAndOnDisk) {
    CreateItems(4000, "many");
    // ID ends the sort key and differs in each row, so there are no ties and exactly one order is
    // right. Otherwise two correct sorts could still disagree.
    const std::string text = "SELECT Name, Code, ID FROM many ORDER BY Name DESC, Code, ID";
    statement.PrepareStatement(text);
    TDataCursor& inMemory = *statement.ExecuteStatement();
    ASSERT_TRUE(inMemory.GetInMemory());
    const Rows expected = Read(inMemory);
    // Checked first, so that two equally short results cannot pass as agreement.
    ASSERT_EQ(expected.size(), 4000u);
    // A limit of 0 leaves no room for any row, so the second run sorts on disk.
    statement.SetMemoryResultLimit(0);
    TDataCursor& onDisk = *statement.ExecuteStatement();
    EXPECT_FALSE(onDisk.GetInMemory());
    EXPECT_EQ(Read(onDisk), expected);
}

TEST_F(SelectTest, LiveResultFollowsAMatchingIndex) {
    statement.SetWantLiveResult(true);
    // The index on Name supplies the order, so the rows can be read from the table itself. The
    // computed column does not stand in the way.
    statement.PrepareStatement("SELECT Name, ID, ID + 1000 AS Next FROM items WHERE ID < 4 ORDER BY Name");
    EXPECT_TRUE(statement.GetIsLiveResult());
    TDataCursor& live = *statement.ExecuteStatement();
    EXPECT_EQ(Names(live), (std::vector<std::string>{"Name", "ID", "Next"}));
    // Next is worked out for each row as it is read: 3 + 1000 = 1003.
    EXPECT_EQ(Read(live), (Rows{{"Banana3", "3", "1003"}, {"date2", "2", "1002"},
                                {"fig1", "1", "1001"}}));
    // Qty has no index, so the rows must be sorted into a separate result, and the wish for a live
    // one is declined without an error.
    statement.PrepareStatement("SELECT ID, Qty FROM items ORDER BY Qty");
    EXPECT_FALSE(statement.GetIsLiveResult());
}

}  // namespace
