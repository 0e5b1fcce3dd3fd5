// Result column names: defaults by calculation, AS names, the counter for
// names already taken, and the hidden average count names kept free.
#include "engine/sql/result_names.h"
#include "tests/sql/sql_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

// Parses a SELECT and passes its result fields, in select-list order, through one shared name
// register, much as a result table would need them. The base name comes from the field alone,
// while the unique name also depends on the names handed out before it, so the order of the calls
// decides which field keeps its plain name. Tests that need many repeats of one name call the
// register directly.
std::vector<std::string> NamesOf(const std::string& sql) {
    TStatementFixture fixture;
    TDataQuery& q = fixture.Prepare(sql);
    TResultNames names;
    std::vector<std::string> result;
    for (const auto& field : q.ResultFields)
        result.push_back(names.GetUniqueResultName(GetResultBaseName(*field)));
    return result;
}

TEST(ResultNames, DefaultsFollowTheCalculation) {
    EXPECT_EQ(NamesOf("SELECT x, SUM(x), MIN(x), MAX(x), AVG(x), COUNT(x), COUNT(*) FROM t"),
              (std::vector<std::string>{"x", "Sum Of x", "Min Of x", "Max Of x", "Average Of x",
                                        "Count Of x", "Count Of *"}));
    EXPECT_EQ(NamesOf("SELECT x + 1, SUM(x + 1), MIN(-x), MAX(x * 2), AVG(x / 2), COUNT(x || 'a') "
                      "FROM t"),
              (std::vector<std::string>{"Expression", "Sum Of Expr", "Min Of Expr", "Max Of Expr",
                                        "Average Of Expr", "Count Of Expr"}));
}

TEST(ResultNames, TakenNamesGetACounter) {
    // Names are compared without regard to case. X meets x and becomes X_1; t.x has the base x,
    // finds x_1 taken by X_1 and moves on to x_2. An AS name gets no priority over a default
    // handed out earlier.
    EXPECT_EQ(NamesOf("SELECT x, X, t.x, x + 1, 2, x AS Expression FROM t"),
              (std::vector<std::string>{"x", "X_1", "x_2", "Expression", "Expression_1",
                                        "Expression_2"}));
}

TEST(ResultNames, NamesStayWithinThirtyCharacters) {
    const std::string alias(40, 'n');
    const std::string last30 = alias.substr(10);
    // A counter replaces the end of a full name instead of lengthening it: 28 characters plus "_1"
    // make 30 again.
    EXPECT_EQ(NamesOf("SELECT a AS " + alias + ", b AS " + alias + " FROM t"),
              (std::vector<std::string>{last30, std::string(28, 'n') + "_1"}));
    TResultNames names;
    const std::string base(29, 'b');
    names.GetUniqueResultName(base);
    EXPECT_EQ(names.GetUniqueResultName(base), std::string(28, 'b') + "_1");
    // The first two calls gave the bare name and _1, and these eight use up _2 to _9. The next
    // suffix has three characters, so 27 of the base remain.
    for (int i = 2; i < 10; ++i) names.GetUniqueResultName(base);
    EXPECT_EQ(names.GetUniqueResultName(base), std::string(27, 'b') + "_10");
}

// The hidden count column of an average must never meet a user's name.
TEST(ResultNames, HiddenAverageCountNamesAreTaken) {
    // The query has a single average, yet the names ending in 2 and 3 are refused as well, in
    // either case.
    EXPECT_EQ(NamesOf("SELECT AVG(x), y AS Sys__Avg__Count2, z AS \"SYS__AVG__COUNT3\" FROM t"),
              (std::vector<std::string>{"Average Of x", "Sys__Avg__Count2_1",
                                        "SYS__AVG__COUNT3_1"}));
    EXPECT_TRUE(IsHiddenResultName("sys__avg__count17"));
    // Digits must follow the prefix, so the bare prefix and a longer word are ordinary names.
    EXPECT_FALSE(IsHiddenResultName("Sys__Avg__Count"));
    EXPECT_FALSE(IsHiddenResultName("Sys__Avg__Counter"));
}

}  // namespace
