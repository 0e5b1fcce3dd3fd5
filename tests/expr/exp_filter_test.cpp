// Filter preparation: constant folding, the string and LIKE rewrites, NULL
// stripping and the tree queries.
#include "engine/expr/exp_filter.h"
#include "tests/expr/exp_fake_record.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::engine::exptest;

namespace {

// These tests check that rewriting a verified expression into a filter keeps its meaning while
// giving it a simpler form. Build prepares a text against the fixture's record and returns the
// rewritten tree; Matches evaluates such a tree against a row. Most tests therefore look twice: at
// the rows a filter accepts, and at the node class, operator or constant the rewrite left in it.
// Stripping of NULL comparisons, the tree queries and the check of field value texts are called
// directly, without Build.
class FilterRewrites : public AnsiSettings {
protected:
    // Each test gets a new fixture and with it a fresh record, so a test may overwrite column
    // values freely.
    FakeRecord record_ = StandardRecord();

    TExpTokenPtr Build(const std::string& text, bool noCase = false, bool noPartial = false) {
        TExpTokenPtr tree = Prepare(record_, text);
        // The verified tree is destroyed on return, so the filter must not point into it.
        return BuildNextFilterExpression(tree.get(), nullptr, nullptr, 0, 0, noCase, noPartial);
    }
    // Takes a plain verified tree as well as a built filter, and a row other than `record_` if its
    // columns have the same order.
    bool Matches(const TExpToken* filter, FakeRecord& row) {
        TExpTokenPtr result =
            EvaluateExpressionToken(filter, &row, nullptr, &FakeRecord::Value, 0, 0);
        return IsTrue(*result);
    }
    // The values of the integer column Qty for which `text` holds, over rows 0..3.
    std::string MatchingQty(const std::string& text) {
        // Built once and run on all four rows, because the filter refers to Qty by column number
        // and not by value.
        TExpTokenPtr filter = Build(text);
        std::string matched;
        for (std::int32_t qty = 0; qty <= 3; ++qty) {
            FakeRecord row = StandardRecord();
            // Overwrites the four bytes of Qty, the third column, in place.
            WriteInt32(row.Columns()[2].value.data(), qty);
            if (Matches(filter.get(), row)) matched += std::to_string(qty);
        }
        return matched;
    }
};

TEST_F(FilterRewrites, InexactConstantsNeverChangeTheResult) {
    struct Case {
        const char* text;
        const char* matched;
    };
    // For "Qty BETWEEN 0.5 AND 2.5" the rows 1 and 2 match, giving "12". 1E12 does not fit a
    // 32-bit integer, yet every row must still compare as smaller.
    const Case cases[] = {
        {"Qty < 1.5", "01"},        {"Qty <= 1.5", "01"},   {"Qty > 1.5", "23"},
        {"Qty >= 1.5", "23"},       {"Qty < -0.5", ""},     {"Qty = 1.5", ""},
        {"Qty <> 1.5", "0123"},     {"Qty = 2.0", "2"},     {"Qty BETWEEN 0.5 AND 2.5", "12"},
        {"Qty IN (1.0, 2.5)", "1"}, {"Qty < 1E12", "0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MatchingQty(c.text), c.matched);
    }
    // Folded constants take the column's type only when exact.
    TExpTokenPtr exact = Build("Qty = 2.0");
    EXPECT_EQ(exact->Right->DataType, ft::kInteger);
    EXPECT_EQ(ReadInt32(exact->Right->Value()), 2);
    // No integer lies between 1.5 and 2, so ">= 1.5" can become ">= 2" with the operator
    // unchanged.
    TExpTokenPtr adjusted = Build("Qty >= 1.5");
    EXPECT_EQ(adjusted->Operator, eoGE);
    EXPECT_EQ(ReadInt32(adjusted->Right->Value()), 2);
    // No integer equals 1.5, and rounding it would make some row match, so the constant stays a
    // float.
    EXPECT_EQ(Build("Qty = 1.5")->Right->DataType, ft::kFloat);
    EXPECT_EQ(Build("Small = 99999")->Right->DataType, ft::kInteger);  // no 16-bit truncation
    // The bounds move inwards, 0.5 up to 1 and 2.5 down to 2. The upper bound hangs on the Right
    // link of the lower one.
    TExpTokenPtr between = Build("Qty BETWEEN 0.5 AND 2.5");
    EXPECT_EQ(ReadInt32(between->Right->Value()), 1);
    EXPECT_EQ(ReadInt32(between->Right->Right->Value()), 2);
    EXPECT_EQ(Build("Amount = 12.34")->Right->DataType, ft::kBcd);
    // The column has two decimals; 12.345 would lose its last digit as BCD.
    EXPECT_EQ(Build("Amount = 12.345")->Right->DataType, ft::kFloat);
}

TEST_F(FilterRewrites, DateAgainstTimestampKeepsToday) {
    WriteInt32(record_.Columns()[6].value.data(), CurrentDate());  // Born is today
    struct Case {
        const char* text;
        bool matches;
    };
    // A date compares as its midnight, so today lies before the current moment: "<" holds and ">"
    // does not.
    const Case cases[] = {
        {"Born < CURRENT_TIMESTAMP", true},  {"Born <= CURRENT_TIMESTAMP", true},
        {"Born > CURRENT_TIMESTAMP", false}, {"Born >= CURRENT_TIMESTAMP", false},
        {"Born = CURRENT_TIMESTAMP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpTokenPtr filter = Build(c.text);
        EXPECT_EQ(Matches(filter.get(), record_), c.matches);
    }
    TExpTokenPtr folded = Build("Born < CURRENT_TIMESTAMP");
    // Once the timestamp is cut to a date, "<" has to become "<=". With Born equal to today, "Born
    // < today" would lose the row that the original comparison accepts.
    EXPECT_EQ(folded->Operator, eoLE);
    EXPECT_EQ(folded->Right->DataType, ft::kDate);
    EXPECT_EQ(ReadInt32(folded->Right->Value()), CurrentDate());
}

TEST_F(FilterRewrites, StarPrefixAndCaseInsensitiveCompares) {
    struct Case {
        const char* text;
        bool noCase;
        bool noPartial;
        bool matches;  // Name is 'Alice'
    };
    // With noPartial the star is an ordinary character, so 'Al*' no longer matches 'Alice'. With
    // noCase the prefix rule still applies, and 'aL*' matches.
    const Case cases[] = {
        {"Name = 'Al*'", false, false, true},  {"Name <> 'Al*'", false, false, false},
        {"Name = 'Bo*'", false, false, false}, {"Name <> 'Bo*'", false, false, true},
        {"Name = 'Al*'", false, true, false},  {"Name = 'aLiCe'", true, false, true},
        {"Name = 'aL*'", true, false, true},   {"Name = 'aLiCe'", false, false, false},
        // A lone "*" is the empty prefix: every string, and NULL only for "<>".
        {"Name = '*'", false, false, true},    {"Name <> '*'", false, false, false},
        {"NullName = '*'", false, false, false}, {"NullName <> '*'", false, false, true},
        {"Name = '*'", true, false, true},     {"Name = '*'", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpTokenPtr filter = Build(c.text, c.noCase, c.noPartial);
        EXPECT_EQ(Matches(filter.get(), record_), c.matches);
    }
    TExpTokenPtr prefix = Build("Name = 'Al*'");
    EXPECT_EQ(prefix->NodeClass, enCOMPARE);
    // The star is removed from the constant and only the length 2 marks the comparison as a prefix
    // search.
    EXPECT_EQ(prefix->PartialLength, 2);
    EXPECT_STREQ(prefix->Right->AsCString(), "Al");
}

// A value typed by a user never turns an equality into a prefix search.
TEST_F(FilterRewrites, BoundParameterKeepsItsStar) {
    TExpTokenPtr tree = Prepare(record_, "Name = ?");
    TExpToken* parameter = tree->Right;
    // The value is filled in after verification and before the filter is built, so the rewrite
    // sees a string constant ending in a star that came from a parameter.
    parameter->DataType = ft::kString;
    parameter->SetStringValue("Al*");
    TExpTokenPtr filter =
        BuildNextFilterExpression(tree.get(), nullptr, nullptr, 0, 0, false, false);
    // A prefix search would have turned this node into enCOMPARE.
    EXPECT_EQ(filter->NodeClass, enBINARY);
    EXPECT_FALSE(Matches(filter.get(), record_));
    FakeRecord starred = StandardRecord();
    // The star now counts as a character, so only a Name of exactly "Al*" matches.
    starred.Columns()[0].value = {'A', 'l', '*', 0};
    EXPECT_TRUE(Matches(filter.get(), starred));
}

TEST_F(FilterRewrites, LikePrefixBecomesPartialCompare) {
    struct Case {
        const char* text;
        TExpNodeClass nodeClass;
        bool matches;
    };
    // Only a literal prefix followed by a single closing "%" is rewritten. An underscore, an inner
    // "%" or an empty prefix keeps the LIKE node. A NULL name satisfies NOT LIKE, both before and
    // after the rewrite.
    const Case cases[] = {
        {"Name LIKE 'Al%'", enCOMPARE, true},         {"Name NOT LIKE 'Al%'", enCOMPARE, false},
        {"Name NOT LIKE 'Bo%'", enCOMPARE, true},     {"Name LIKE 'A_%'", enEXTBINARY, true},
        {"Name LIKE '%'", enEXTBINARY, true},         {"Name LIKE 'A%e%'", enEXTBINARY, true},
        {"NullName NOT LIKE 'Bo%'", enCOMPARE, true}, {"NullName LIKE 'Bo%'", enCOMPARE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpTokenPtr filter = Build(c.text);
        EXPECT_EQ(filter->NodeClass, c.nodeClass);
        EXPECT_EQ(Matches(filter.get(), record_), c.matches);
        // The rewrite agrees with the predicate it replaces.
        TExpTokenPtr plain = Prepare(record_, c.text);
        EXPECT_EQ(Matches(plain.get(), record_), c.matches);
    }
    TExpTokenPtr like = Build("Name LIKE 'Al%'");
    EXPECT_EQ(like->Operator, eoEQ);
    EXPECT_EQ(like->PartialLength, 2);
}

TEST_F(FilterRewrites, StripNullComparisons) {
    struct Case {
        const char* text;
        const char* after;  // "" when the whole tree is dropped
    };
    // Removing one side of an AND or OR puts the other side in its place, and an operator that
    // loses all its operands goes too. In the fifth case the OR shrinks to "Qty = 2" while the
    // outer AND keeps both sides.
    const Case cases[] = {
        {"Qty = 1 AND Name = NULL", "=(Qty,1)"},
        {"Name IS NULL OR Qty > 1", ">(Qty,1)"},
        {"Name = NULL OR NullInt IS NOT NULL", ""},
        {"NOT (Qty = NULL)", ""},
        {"Qty = 1 AND (Qty = 2 OR Name = NULL)", "AND(=(Qty,1),=(Qty,2))"},
        {"Qty = 1", "=(Qty,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpTokenPtr tree = Prepare(record_, c.text);
        // The call may replace or drop the root, so the smart pointer gives up ownership first and
        // afterwards takes whatever `root` then holds.
        TExpToken* root = tree.release();
        const bool dropped = StripNullComparisons(root);
        tree.reset(root);
        EXPECT_EQ(dropped, std::string(c.after).empty());
        EXPECT_EQ(Dump(tree.get()), c.after);
    }
    // Every dropped node went back: no node is held outside the pool.
    EXPECT_EQ(GetExpTokenStack().GetFreeCount(), GetExpTokenStack().GetCreatedCount());
}

TEST_F(FilterRewrites, TreeQueries) {
    EXPECT_TRUE(ContainsOrs(Prepare(record_, "Qty = 1 OR Qty = 2").get()));
    // An OR below a NOT does not count.
    EXPECT_FALSE(ContainsOrs(Prepare(record_, "NOT (Qty = 1 OR Qty = 2)").get()));
    // The search has to enter the parts of an IF, since the comparison's own operands are not
    // fields.
    EXPECT_TRUE(ContainsFields(Prepare(record_, "IF(Active THEN 1 ELSE Qty) = 2").get()));
    EXPECT_FALSE(ContainsFields(Prepare(record_, "1 + 2").get()));
    EXPECT_TRUE(ContainsAggregates(Prepare(record_, "SUM(Qty) + 1").get()));
    EXPECT_FALSE(ContainsAggregates(Prepare(record_, "Qty + 1").get()));
    // A prepared filter outlives its verified tree: its links stay inside it.
    TExpTokenPtr filter = Build("NOT (Qty = 1) AND Name IN ('a', 'b')");
    // A Parent link left pointing at the verified tree would dangle, because Build has already
    // destroyed that tree.
    EXPECT_EQ(filter->Left->Parent, filter.get());
    EXPECT_EQ(filter->Left->Left->Parent, filter->Left);
    EXPECT_EQ(filter->Right->Right->Parent, filter->Right);
    // The copy comes back as a raw pointer that the caller owns, and its Parent links must lead to
    // the copied nodes.
    TExpTokenPtr copy(CopyExpressionTokens(filter.get()));
    EXPECT_EQ(copy->Right->Left->Parent, copy->Right);
    TExpTokenPtr negated = Prepare(record_, "NOT (Qty = 1)");
    EXPECT_TRUE(ContainsNots(negated.get()));
    EXPECT_TRUE(ContainsNots(negated->Left));  // a comparison asks its parent
}

TEST_F(FilterRewrites, FieldValueTexts) {
    struct Case {
        const char* text;
        std::uint8_t type;
        bool valid;
    };
    // An empty text is valid even for an integer. Calendar and range both count: 2020 has a
    // February 29 but no 30, 40000 exceeds the 16-bit limit of 32767, and 99999999999 exceeds
    // 2147483647.
    const Case cases[] = {
        {"", ft::kInteger, true},
        {"anything", ft::kString, true},
        {"date", ft::kDate, true},
        {"2020-02-30", ft::kDate, false},
        {"2020-02-29", ft::kDate, true},
        {"NOW", ft::kTimestamp, true},
        {"12:30", ft::kTime, true},
        {"25:00", ft::kTime, false},
        {"True", ft::kBoolean, true},
        {"yes", ft::kBoolean, false},
        {"40000", ft::kSmallInt, false},
        {"-1", ft::kWord, false},
        {"12.5", ft::kFloat, true},
        {"1.2.3", ft::kBcd, false},
        {"99999999999", ft::kInteger, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VerifyExpression(c.text, c.type), c.valid);
    }
}

}  // namespace
