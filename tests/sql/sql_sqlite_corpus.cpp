// Single-table SELECTs run by the engine and by SQLite over the same rows
// (NULLs included): equal multisets of rows, equal sequences where the
// ORDER BY is total, and the engine's column names. Conditions that would
// order, negate or concatenate a NULL say IS NOT NULL: the expression
// language reads a NULL as zero or the empty string there, SQLite as
// unknown.
#include "tests/sql/sql_table_fixture.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

// Fills an engine table and an in-memory SQLite database with the same rows, runs each corpus
// query in both and compares the answers as text. SetUp builds both sides from MakeItemRow, so row
// n is the same in each. The test sends a query through the inherited Run and Read, and through
// SqliteRows for SQLite. Read and SqliteRows must format values alike, because the comparison sees
// just strings.
constexpr int kCorpusRows = 500;

struct CorpusQuery {
    const char* veldor;
    const char* sqlite;  // nullptr: the same text
    // A query whose ORDER BY leaves ties must be false here, because the two sides may put tied
    // rows in different orders.
    bool ordered;        // the ORDER BY orders every row
    // When empty, the column names of the result are not compared.
    std::vector<std::string> names = {};
};

class SqliteCorpus : public SqlTableTest {
protected:
    // Does not call the base SetUp, which would create items under the same name with 60 rows.
    void SetUp() override {
        CreateItems(kCorpusRows);
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        Exec("CREATE TABLE items (ID INTEGER, Name TEXT, Grp INTEGER, Qty INTEGER, Price REAL, "
             "Code TEXT)");
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO items VALUES (?, ?, ?, ?, ?, ?)", -1,
                                     &insert, nullptr),
                  SQLITE_OK);
        for (int n = 1; n <= kCorpusRows; ++n) {
            const ItemRow row = MakeItemRow(n);
            sqlite3_bind_int(insert, 1, row.id);
            // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on row,
            // which dies at the end of this turn.
            sqlite3_bind_text(insert, 2, row.name.c_str(), -1, SQLITE_TRANSIENT);
            // sqlite3_reset keeps old bindings, so an absent value has to be bound as NULL. Row 9
            // has no Grp and would otherwise be inserted with the 3 of row 8.
            row.grp ? sqlite3_bind_int(insert, 3, *row.grp) : sqlite3_bind_null(insert, 3);
            row.qty ? sqlite3_bind_int(insert, 4, *row.qty) : sqlite3_bind_null(insert, 4);
            row.price ? sqlite3_bind_double(insert, 5, *row.price) : sqlite3_bind_null(insert, 5);
            row.code ? sqlite3_bind_text(insert, 6, row.code->c_str(), -1, SQLITE_TRANSIENT)
                     : sqlite3_bind_null(insert, 6);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // A statement that has been stepped must be reset before its parameters can be bound
            // again.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    // Also runs after a failed ASSERT in SetUp; closing a null handle does nothing.
    void TearDown() override { sqlite3_close(db_); }

    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

    Rows SqliteRows(const char* sql) {
        Rows rows;
        sqlite3_stmt* select = nullptr;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method returns
        // Rows.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &select, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(select); ++i) {
                char text[64] = {};
                switch (sqlite3_column_type(select, i)) {
                case SQLITE_NULL:
                    row.emplace_back("NULL");
                    break;
                case SQLITE_INTEGER:
                    row.push_back(std::to_string(sqlite3_column_int64(select, i)));
                    break;
                case SQLITE_FLOAT:
                    // Same format as FieldText. Price goes in quarters up to 9.75, so a sum over
                    // 500 rows is at most 4875 and six significant digits show it in full.
                    std::snprintf(text, sizeof text, "%.6g", sqlite3_column_double(select, i));
                    row.emplace_back(text);
                    break;
                default:
                    row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, i)));
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(select);
        return rows;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(SqliteCorpus, ResultsEqualSqlites) {
    // The condition ID > 100000 matches no row, yet an aggregate without GROUP BY still returns
    // one, with NULL for the sum and 0 for the count. LIKE ignores ASCII case in SQLite; the names
    // hold apple in lower case alone, so that query does not depend on the case rule.
    const std::vector<CorpusQuery> corpus = {
        {"SELECT * FROM items", nullptr, false,
         {"ID", "Name", "Grp", "Qty", "Price", "Code"}},
        {"SELECT ID, Name FROM items WHERE ID BETWEEN 100 AND 130 ORDER BY ID", nullptr, true},
        {"SELECT ID FROM items WHERE Name = 'fig2'", nullptr, false},
        {"SELECT ID, Qty FROM items WHERE Qty > 50 AND Grp = 3", nullptr, false},
        {"SELECT ID FROM items WHERE Qty >= 0 AND Qty < 10 AND Qty IS NOT NULL OR Price = 2.5 "
         "OR Qty > 75", nullptr, false},
        {"SELECT ID FROM items WHERE Code IS NULL AND Qty IS NOT NULL", nullptr, false},
        {"SELECT ID FROM items WHERE Name LIKE 'app%' AND NOT (Grp = 1) AND Grp IS NOT NULL", nullptr, false},
        {"SELECT ID FROM items WHERE Grp IN (1, 3) AND ID < 50", nullptr, false},
        {"SELECT ID, Qty * 2 + 1, Name || Code FROM items WHERE Qty IS NOT NULL AND Code IS NOT NULL", nullptr, false,
         {"ID", "Expression", "Expression_1"}},
        {"SELECT ID, Qty FROM items ORDER BY Qty DESC, ID", nullptr, true},
        {"SELECT ID, Price FROM items WHERE Price IS NOT NULL ORDER BY Price, ID DESC", nullptr,
         true},
        {"SELECT DISTINCT Grp FROM items", nullptr, false},
        {"SELECT DISTINCT Grp, Code FROM items ORDER BY Grp, Code", nullptr, true},
        {"SELECT COUNT(*) FROM items", nullptr, false, {"Count Of *"}},
        {"SELECT COUNT(*) FROM items WHERE Qty > 30", nullptr, false},
        {"SELECT COUNT(Qty), SUM(Qty), MIN(Qty), MAX(Qty), SUM(Price) FROM items", nullptr, false,
         {"Count Of Qty", "Sum Of Qty", "Min Of Qty", "Max Of Qty", "Sum Of Price"}},
        {"SELECT AVG(Price), AVG(Qty) FROM items WHERE Grp = 2", nullptr, false,
         {"Average Of Price", "Average Of Qty"}},
        {"SELECT SUM(Qty), COUNT(*) FROM items WHERE ID > 100000", nullptr, false},
        {"SELECT Grp, COUNT(*), SUM(Qty), AVG(Price), MIN(Price), MAX(Qty) FROM items GROUP BY Grp",
         nullptr, false},
        {"SELECT Grp, Code, COUNT(*) FROM items GROUP BY Grp, Code ORDER BY Grp, Code", nullptr,
         true},
        {"SELECT Grp, SUM(Qty) FROM items GROUP BY Grp HAVING SUM(Qty) > 1000", nullptr, false},
        {"SELECT Code, COUNT(Qty) FROM items GROUP BY Code HAVING COUNT(Qty) > 100 ORDER BY Code DESC",
         nullptr, true},
        {"SELECT Grp, MAX(Qty) FROM items GROUP BY Grp HAVING MAX(Qty) < 80 AND Grp > 0", nullptr,
         false},
        {"SELECT Grp, SUM(Qty * 2) FROM items GROUP BY Grp", nullptr, false,
         {"Grp", "Sum Of Expr"}},
        {"SELECT ID, Qty AS Amount, Qty FROM items WHERE ID < 5 ORDER BY ID", nullptr, true,
         {"ID", "Amount", "Qty"}},
    };
    for (const CorpusQuery& query : corpus) {
        // Adds the query text to each failure below, as the whole corpus shares one test.
        SCOPED_TRACE(query.veldor);
        TDataCursor& result = Run(query.veldor);
        if (!query.names.empty()) {
            EXPECT_EQ(Names(result), query.names);
        }
        // The rows are copied out here because the next turn runs its query on the same statement
        // object.
        Rows ours = Read(result);
        Rows theirs = SqliteRows(query.sqlite != nullptr ? query.sqlite : query.veldor);
        // Sorting removes the order but keeps duplicates, so a row returned once too often still
        // shows.
        if (!query.ordered) {
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
        }
        EXPECT_EQ(ours, theirs);
        // Two empty results would compare equal, so a query that selects nothing counts as a
        // failure.
        EXPECT_FALSE(theirs.empty());
    }
}

}  // namespace
