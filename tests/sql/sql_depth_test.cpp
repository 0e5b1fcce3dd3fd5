// The expression depth budget of a statement runs on into its sub-selects:
// a sub-select's clauses start at the depth of the predicate holding it, and
// sub-selects nest at most kMaxSubSelectDepth deep.
#include "tests/sql/sql_test_support.h"
#include "tests/support/stack_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

constexpr const char* kTooComplex = "Expression too complex in WHERE or JOIN clause";

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += piece;
    return text;
}

// A condition whose tree is about n levels deep without any nesting.
std::string Chain(std::size_t n) {
    return "x = 1" + Repeat(" OR x = 1", n);
}

bool Parses(const std::string& sql) {
    TStatementFixture fixture;
    return fixture.ErrorOf(sql).empty();
}

// The largest n for which text(n) still parses.
std::size_t LargestAccepted(const std::function<std::string(std::size_t)>& text) {
    std::size_t low = 0;
    std::size_t high = 4 * kMaxExpressionDepth;
    while (low + 1 < high) {
        const std::size_t mid = (low + high) / 2;
        (Parses(text(mid)) ? low : high) = mid;
    }
    return low;
}

TEST(SqlDepth, ASubSelectsClausesContinueTheEnclosingBudget) {
    const std::size_t top = LargestAccepted(
        [](std::size_t n) { return "SELECT a FROM t WHERE " + Chain(n); });
    const std::size_t inSubSelect = LargestAccepted([](std::size_t n) {
        return "SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE " + Chain(n) + ")";
    });
    const std::size_t deeper = LargestAccepted([](std::size_t n) {
        return "SELECT a FROM t WHERE ((((a IN (SELECT b FROM u WHERE " + Chain(n) + ")))))";
    });
    EXPECT_GT(top, 0u);
    EXPECT_LT(top, 4 * kMaxExpressionDepth - 1);
    EXPECT_LT(inSubSelect, top);
    EXPECT_LT(deeper, inSubSelect);
    EXPECT_EQ(TStatementFixture().ErrorOf("SELECT a FROM t WHERE ((((a IN (SELECT b FROM u WHERE " +
                                          Chain(deeper + 1) + ")))))"),
              kTooComplex);
}

std::string NestedSubSelects(std::size_t n) {
    std::string text = "SELECT a FROM t0 WHERE a = 1";
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string table = "t" + std::to_string(i);
        text = "SELECT a FROM " + table + " WHERE a IN (" + text + ")";
    }
    return text;
}

TEST(SqlDepth, SubSelectsNestAtMostTheLimit) {
    // Each sub-select is one level; the innermost "a = 1" takes two more.
    const std::size_t limit = std::min(kMaxSubSelectDepth, kMaxExpressionDepth - 2);
    TStatementFixture fixture;
    EXPECT_EQ(fixture.ErrorOf(NestedSubSelects(limit)), "");
    EXPECT_EQ(fixture.Statement.Queries.size(), limit + 1);
    EXPECT_EQ(fixture.ErrorOf(NestedSubSelects(limit + 1)), kTooComplex);
    // Far beyond it the parse still ends in the message, not in the stack
    // (where the budget runs out first depends on the build's depth limit).
    EXPECT_EQ(fixture.ErrorOf(NestedSubSelects(1000)).rfind("Expression too complex in ", 0), 0u);
}

// Sub-selects at their deepest, each inside parentheses, use up the whole
// budget; parsing that still fits half an ODBC host's 1 MB thread stack.
TEST(SqlDepth, TheDeepestStatementFitsHalfTheHostStack) {
    constexpr std::size_t kHostStack = 1024 * 1024;
    constexpr std::size_t kParseBudget = 512 * 1024;
    constexpr std::size_t kParentheses = 6;
    const std::size_t levels =
        std::min(kMaxSubSelectDepth, (kMaxExpressionDepth - 2) / (kParentheses + 1));
    std::string sql = "SELECT a FROM t0 WHERE a = 1";
    for (std::size_t i = 1; i <= levels; ++i)
        sql = "SELECT a FROM t" + std::to_string(i) + " WHERE " + Repeat("(", kParentheses) +
              "a IN (" + sql + ")" + Repeat(")", kParentheses);
    std::string error = "not run";
    const std::size_t used = veldor::testsupport::RunWithStack(kHostStack, [&] {
        TStatementFixture fixture;
        error = fixture.ErrorOf(sql);
    });
    EXPECT_EQ(error, "");
    std::cout << "  " << levels << " sub-selects: " << used / 1024 << " KB of stack\n";
    EXPECT_LT(used, kParseBudget);
}

TEST(SqlDepth, ManyJoinsDeepenTheWhereTreeWithinTheBudget) {
    std::string sql = "SELECT * FROM t0";
    for (std::size_t i = 1; i <= 2 * kMaxExpressionDepth; ++i)
        sql += " JOIN t" + std::to_string(i) + " ON t0.a = t" + std::to_string(i) + ".a";
    EXPECT_EQ(TStatementFixture().ErrorOf(sql), kTooComplex);
}

}  // namespace
