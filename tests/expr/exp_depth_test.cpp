// Deep and long expressions on an ODBC host's 1 MB worker-thread stack:
// every shape at the depth limit runs through every recursive walk in less
// than 512 KB of stack, one level more is "Expression too complex", and a
// long flat IN list is not deep at all.
#include "engine/expr/exp_filter.h"
#include "tests/expr/exp_fake_record.h"
#include "tests/support/stack_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

using namespace veldor::engine;
using namespace veldor::engine::exptest;
using veldor::testsupport::RunWithStack;

namespace {

constexpr std::size_t kHostStack = 1024 * 1024;
constexpr std::size_t kWalkBudget = 512 * 1024;

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string text;
    text.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) text += piece;
    return text;
}

struct DepthShape {
    const char* name;
    std::function<std::string(std::size_t)> text;
};

const DepthShape kShapes[] = {
    {"parentheses", [](std::size_t n) { return Repeat("(", n) + "Qty" + Repeat(")", n) + " = 5"; }},
    {"signs", [](std::size_t n) { return Repeat("-(", n) + "Qty" + Repeat(")", n) + " <> 0"; }},
    {"OR chain", [](std::size_t n) { return "Qty = 1" + Repeat(" OR Qty = 5", n); }},
    {"sum chain", [](std::size_t n) { return "Qty" + Repeat(" + 1", n) + " > 0"; }},
    {"product chain", [](std::size_t n) { return "Price" + Repeat(" * 1.0", n) + " > 0"; }},
    {"UPPER", [](std::size_t n) {
         return Repeat("UPPER(", n) + "Name" + Repeat(")", n) + " = 'ALICE'";
     }},
    {"IF", [](std::size_t n) {
         return Repeat("IF(Active THEN ", n) + "1" + Repeat(" ELSE 0)", n) + " = 1";
     }},
    {"CAST", [](std::size_t n) {
         return Repeat("CAST(", n) + "Qty" + Repeat(" AS INTEGER)", n) + " = 5";
     }},
    {"NOT", [](std::size_t n) { return Repeat("NOT (", n) + "Active" + Repeat(")", n); }},
    {"AND nested right",
     [](std::size_t n) { return Repeat("Qty = 5 AND (", n) + "Qty = 5" + Repeat(")", n); }},
    {"concatenation nested right",
     [](std::size_t n) { return Repeat("Name || (", n) + "Name" + Repeat(")", n) + " <> 'x'"; }},
    {"SUBSTRING", [](std::size_t n) {
         return Repeat("SUBSTRING(", n) + "Name" + Repeat(" FROM 1 FOR 3)", n) + " = 'Ali'";
     }},
};

bool Parses(const std::string& text) {
    try {
        Parse(text);
        return true;
    } catch (const EVELDOREngineError&) {
        return false;
    }
}

// The largest n for which the shape still parses.
std::size_t LargestAccepted(const DepthShape& shape) {
    std::size_t low = 0;
    std::size_t high = 4 * kMaxExpressionDepth;
    while (low + 1 < high) {
        const std::size_t mid = (low + high) / 2;
        (Parses(shape.text(mid)) ? low : high) = mid;
    }
    return low;
}

// Every walk over a tree: parse, verify, copy, compare, evaluate, the filter
// rewrites and their tree queries, and giving everything back.
void RunEveryWalk(FakeRecord& record, const std::string& text) {
    TExpTokenPtr tree = Prepare(record, text);
    TExpTokenPtr copy(CopyExpressionTokens(tree.get()));
    EXPECT_TRUE(CompareExpressionTokens(tree.get(), copy.get()));
    TExpTokenPtr result =
        EvaluateExpressionToken(tree.get(), &record, nullptr, &FakeRecord::Value, 0, 0);
    EXPECT_EQ(result->DataType, ft::kBoolean);
    TExpToken* filter = BuildNextFilterExpression(tree.get(), &record, &FakeRecord::Value, 0, 0,
                                                  false, false)
                            .release();
    ContainsOrs(filter);
    ContainsFields(filter);
    ContainsAggregates(filter);
    GetFieldToken(filter);
    ExpressionDepth(filter);
    TExpTokenPtr filtered =
        EvaluateExpressionToken(filter, &record, nullptr, &FakeRecord::Value, 0, 0);
    EXPECT_EQ(Show(*filtered), Show(*result));
    if (!StripNullComparisons(filter)) FreeExpressionTokens(filter);
}

// The settings in force are the engine's own (nothing switches them here;
// a switch would hold the settings lock that the worker thread's parse needs).
class ExpressionDepthLimit : public ::testing::Test {
protected:
    FakeRecord record_ = StandardRecord();
};

TEST_F(ExpressionDepthLimit, EveryShapeAtTheLimitFitsHalfTheHostStack) {
    std::size_t deepest = 0;
    for (const DepthShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::size_t n = LargestAccepted(shape);
        ASSERT_GT(n, 0u);
        const std::size_t used =
            RunWithStack(kHostStack, [&] { RunEveryWalk(record_, shape.text(n)); });
        std::cout << "  " << shape.name << ": " << n << " levels, " << used / 1024
                  << " KB of stack\n";
        EXPECT_LT(used, kWalkBudget);
        deepest = std::max(deepest, used);
        EXPECT_EQ(ErrorMessageOf([&] { Parse(shape.text(n + 1)); }),
                  "Expression too complex in WHERE clause");
    }
    std::cout << "  deepest walk: " << deepest / 1024 << " KB\n";
}

// Texts far past the limit fail cleanly on the host stack (they crashed it).
TEST_F(ExpressionDepthLimit, HostileDepthIsAnErrorNotACrash) {
    const std::string texts[] = {
        Repeat("(", 1000) + "1" + Repeat(")", 1000),
        Repeat("(", 100000),
        "Qty = 1" + Repeat(" OR Qty = 1", 25000),
        Repeat("-(", 20000) + "1",
        Repeat("UPPER(", 20000),
        "Qty" + Repeat(" + 1", 50000),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string message;
        RunWithStack(kHostStack, [&] { message = ErrorMessageOf([&] { Parse(text); }); });
        EXPECT_EQ(message, "Expression too complex in WHERE clause");
    }
}

// A flat list of 100,000 values is one level: no walk recurses per item.
TEST_F(ExpressionDepthLimit, LongInListIsNotDeep) {
    std::string text = "Qty IN (";
    for (int i = 1; i <= 100000; ++i) text += (i > 1 ? ", " : "") + std::to_string(i);
    text += ")";
    const std::size_t free = GetExpTokenStack().GetFreeCount();
    const std::size_t used = RunWithStack(kHostStack, [&] {
        EXPECT_EQ(ExpressionDepth(Parse(text).get()), 2u);
        RunEveryWalk(record_, text);
        RunEveryWalk(record_, "NOT (" + text + ") OR Qty = 5");
    });
    EXPECT_LT(used, kWalkBudget);
    EXPECT_GE(GetExpTokenStack().GetFreeCount(), free + 100000);
}

}  // namespace
