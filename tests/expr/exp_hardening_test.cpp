// Hostile and large input against verification and evaluation: sizes from
// user text, failures inside lists, values that fill their buffer without a
// terminating zero, languages per evaluation, type arguments under a decimal
// comma and conversions out of range.
#include "engine/text/collation.h"
#include "platform/data/convert_error.h"
#include "tests/expr/exp_fake_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace veldor::engine;
using namespace veldor::engine::exptest;

namespace {

constexpr TLanguageID kGerman = 0x0407;
constexpr TLanguageID kEnglishUS = 0x0409;

std::string EvaluateOrError(FakeRecord& record, const std::string& text,
                            TLanguageID language = 0) {
    try {
        TExpTokenPtr tree = Prepare(record, text);
        TExpTokenPtr result =
            EvaluateExpressionToken(tree.get(), &record, nullptr, &FakeRecord::Value, language, 0);
        return Show(*result);
    } catch (const veldor::platform::EConvertError& e) {
        return std::string("conversion error: ") + e.what();
    } catch (const EVELDOREngineError& e) {
        return "engine error " + std::to_string(e.Code());
    }
}

class ExpressionHardening : public AnsiSettings {
protected:
    FakeRecord record_ = StandardRecord();
};

// Declared sizes from the text never exceed what the operands can hold and
// never wrap; evaluation allocates by the values it really produces.
TEST_F(ExpressionHardening, SizesFromTheTextAreBoundedAndNeverWrap) {
    struct Case {
        const char* text;
        std::uint32_t size;
        const char* value;
    };
    const Case cases[] = {
        {"SUBSTRING(Name FROM 1 FOR 1000000000)", 21, "'Alice'"},
        {"SUBSTRING(Name FROM 2 FOR 2147483647) || 'x'", 22, "'licex'"},
        {"SUBSTRING(Name FROM 1 FOR 2147483647) || SUBSTRING(Name FROM 1 FOR 2147483647)", 41,
         "'AliceAlice'"},
        {"SUBSTRING(Name FROM 1 FOR 3)", 4, "'Ali'"},
        {"Huge || Huge", static_cast<std::uint32_t>(kMaxValueSize), "'memo textmemo text'"},
        {"SUBSTRING(Huge FROM 1 FOR 2147483647) || Huge || Huge",
         static_cast<std::uint32_t>(kMaxValueSize), "'memo textmemo textmemo text'"},
    };
    const char* memo = "memo text";
    record_.Add("Huge", ft::kBlob, static_cast<std::uint32_t>(kMaxValueSize),
                std::vector<std::uint8_t>(memo, memo + 10), fst::kMemo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpTokenPtr tree = Prepare(record_, c.text);
        EXPECT_EQ(tree->DataSize, c.size);
        TExpTokenPtr result =
            EvaluateExpressionToken(tree.get(), &record_, nullptr, &FakeRecord::Value, 0, 0);
        EXPECT_EQ("'" + std::string(result->AsStringView()) + "'", c.value);
        EXPECT_LE(result->ValueCapacity(), TExpToken::kPooledValueCapacity);
    }
}

// A buffer beyond the largest value is the engine's out-of-memory error,
// never std::bad_alloc, and a size near the 64-bit limit cannot wrap.
TEST_F(ExpressionHardening, OversizedBuffersRaiseTheEngineError) {
    const std::uint64_t sizes[] = {kMaxValueSize + 1, 0xFFFFFFFFull, 0x100000000ull + 16,
                                   UINT64_MAX};
    for (std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        TExpTokenPtr node = NewExpToken();
        // A pooled node may keep a buffer a little above the initial size.
        const std::uint32_t before = node->ValueCapacity();
        try {
            node->ResizeValueBuffer(size);
            ADD_FAILURE() << "no error";
        } catch (const EVELDOREngineError& e) {
            EXPECT_EQ(e.Code(), ec::kOutOfMemory);
        }
        EXPECT_EQ(node->ValueCapacity(), before);
    }
}

// Every failing verification inside an IN list or a BETWEEN bound gives
// every node back to the pool.
TEST_F(ExpressionHardening, FailedListVerificationLosesNoNode) {
    const char* texts[] = {
        "Qty IN (-'a', 2, 3, 4)",    "Qty NOT IN (1, -'a', 3, 4)", "Qty IN (1, 2, Name, 4)",
        "Qty IN (1, 'x', 3)",        "Qty BETWEEN -'a' AND 3",     "Qty BETWEEN 1 AND -'a'",
        "Qty NOT BETWEEN Qty AND 3", "Born IN ('x', '2020-01-01')",
    };
    auto attempt = [&](const char* text) {
        try {
            Prepare(record_, text);
            ADD_FAILURE() << text << " verified";
        } catch (const EVELDOREngineError&) {
        }
    };
    for (const char* text : texts) attempt(text);  // the pool grows to what they need
    TExpTokenStack& pool = GetExpTokenStack();
    const std::size_t created = pool.GetCreatedCount();
    const std::size_t free = pool.GetFreeCount();
    for (int round = 0; round < 100; ++round)
        for (const char* text : texts) attempt(text);
    EXPECT_EQ(pool.GetCreatedCount(), created);
    EXPECT_EQ(pool.GetFreeCount(), free);
}

// A damaged record gives a string value that fills its whole buffer with no
// terminating zero; nothing past the buffer is read (AddressSanitizer checks
// it in the sanitizer build), under language 0 and under German.
bool FullBufferValue(void*, const void*, TExpToken& node) {
    if (node.FieldName == "Full") {
        std::memset(node.Value(), 'x', node.ValueCapacity());
        node.DataSize = node.ValueCapacity();
        node.IsNull = false;
    } else {
        node.SetStringValue("xy");
    }
    return true;
}

bool ResolveStrings(void*, TExpToken& node) {
    if (node.FieldName != "Full" && node.FieldName != "Other") return false;
    node.DataType = ft::kString;
    node.DataSize = 251;
    node.FieldNumber = 1;
    return true;
}

TEST(ExpressionBoundedReads, ValuesFillingTheirBufferAreReadWithinIt) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"Full >= 'x'", "true"},
        {"Full > Other", "false"},
        {"Full < 'y'", "true"},
        {"Full LIKE 'x%'", "true"},
        {"Full LIKE '%y'", "false"},
        {"Full LIKE '%x_'", "true"},
        {"UPPER(Full) = Full", "false"},
        {"LOWER(Full) LIKE 'x%x'", "true"},
        {"POS('y' IN Full)", "0"},
        {"OCCURS('xx' IN Full)", "0"},  // replaced below by the real count check
        {"SUBSTRING(Full FROM 1000) IS NULL", "true"},
        {"TRIM(BOTH 'x' FROM Full) IS NULL", "true"},
        {"CAST(Full AS CHAR(3))", "'xxx'"},
        {"Full || 'z' > Full", "true"},
        {"Full IN ('x', 'xy')", "false"},
        {"Full BETWEEN 'x' AND 'y'", "true"},
    };
    for (TLanguageID language : {TLanguageID{0}, kGerman}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " under " + std::to_string(language));
            TExpTokenPtr tree = Parse(c.text);
            VerifyExpressionToken(ec::kSqlError, "", "WHERE clause", nullptr, tree.get(), nullptr,
                                  &ResolveStrings, true);
            TExpTokenPtr result = EvaluateExpressionToken(tree.get(), nullptr, nullptr,
                                                          &FullBufferValue, language, 0);
            if (std::string(c.text).rfind("OCCURS", 0) == 0)
                EXPECT_GT(ValueAsInt64(*result), 100);
            else
                EXPECT_EQ(Show(*result), c.result);
        }
    }
}

// Evaluation reads texts with the formats of the language it is passed, and
// needs no process-wide lock: here the settings lock is held by this thread
// for the whole run while two threads evaluate under two languages.
TEST(ExpressionLanguages, TwoThreadsTwoLanguagesTheirOwnFormats) {
    FakeRecord record = StandardRecord();
    struct Case {
        const char* text;
        const char* german;
        const char* english;
    };
    const Case cases[] = {
        {"CAST('1,5' AS FLOAT)", "1.5f", "0f"},
        {"CAST('1.5' AS FLOAT)", "0f", "1.5f"},
        {"CAST(Price AS CHAR(10))", "'25,5'", "'25.5'"},
        {"CAST(Amount AS CHAR(10))", "'12,34'", "'12.34'"},
        {"CAST('2,25' AS DECIMAL(10,2))", "2.25bcd", "0bcd"},
        {"CAST(Born AS CHAR(12))", "'01.03.2020'", "'3/1/2020'"},
        {"CAST('01.03.2020' AS DATE)", "2020-03-01", "0000-12-31"},
    };
    std::vector<TExpTokenPtr> trees;
    for (const Case& c : cases) trees.push_back(Prepare(record, c.text));
    // Show would read BCD text under the settings lock held below.
    auto text = [](const TExpToken& v) {
        if (v.DataType != ft::kBcd || v.IsNull) return Show(v);
        return CurrencyToText(ValueAsCurrency(v), DefaultLanguageSettings(0, 0)) + "bcd";
    };
    TLanguageSettingsSwitch heldByThisThread(kLanguageAnsiStandard, kSortDefault);
    std::atomic<int> faults{0};
    auto run = [&](TLanguageID language) {
        for (int round = 0; round < 300; ++round) {
            for (std::size_t i = 0; i < trees.size(); ++i) {
                TExpTokenPtr result = EvaluateExpressionToken(trees[i].get(), &record, nullptr,
                                                              &FakeRecord::Value, language, 0);
                const char* expected = language == kGerman ? cases[i].german : cases[i].english;
                if (text(*result) != expected) {
                    if (faults++ == 0)
                        ADD_FAILURE() << cases[i].text << " gave " << text(*result);
                }
            }
        }
    };
    std::thread german(run, kGerman);
    std::thread english(run, kEnglishUS);
    german.join();
    english.join();
    EXPECT_EQ(faults.load(), 0);
}

// Under a decimal-comma language a comma between type arguments always
// separates them; in lists the language's number rule holds.
TEST_F(ExpressionHardening, TypeArgumentsUnderADecimalComma) {
    TLanguageSettingsSwitch german(kGerman, kSortDefault);
    struct Case {
        const char* text;
        std::uint8_t type;
        std::uint8_t scale;
    };
    const Case cases[] = {
        {"CAST(Qty AS DECIMAL(10,2))", ft::kBcd, 2},
        {"CAST(Qty AS DECIMAL(10, 3))", ft::kBcd, 3},
        {"CAST(Qty AS NUMERIC(10,2))", ft::kFloat, 2},
        {"CAST(Qty AS FLOAT(8,1))", ft::kFloat, 1},
        {"CAST(Notes AS BLOB(1,1))", ft::kBlob, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpTokenPtr tree = Prepare(record_, c.text);
        EXPECT_EQ(tree->DataType, c.type);
        EXPECT_EQ(tree->Scale, c.scale);
    }
    EXPECT_EQ(Dump(Parse("Qty IN (5,1)").get()), "IN(Qty,5,1)");
    EXPECT_EQ(Dump(Parse("Qty IN (5, 1)").get()), "IN(Qty,5(1))");
    EXPECT_EQ(Dump(Parse("CAST(1,5 AS DECIMAL(10,2)) + 2,5").get()),
              "+(CAST(1,5,10(2)),2,5)");
    EXPECT_EQ(EvaluateText(record_, "CAST(1,5 AS DECIMAL(10,2))"), "1,5bcd");
}

// Out-of-range conversions raise the conversion error; values inside the
// range convert exactly.
TEST_F(ExpressionHardening, OutOfRangeConversionsRaise) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"ABS(3000000000.0)", "conversion error: '3E9' is not a valid integer value"},
        {"ABS(0 - 2147483647 - 1)",
         "conversion error: '-2147483648' is not a valid integer value"},
        {"ABS(-2147483647)", "2147483647"},
        {"ABS(-2147483647.9)", "2147483647"},
        {"CAST(1E19 AS INTEGER)", "conversion error: '1E19' is not a valid integer value"},
        {"CAST(2147483647.9 AS INTEGER)", "2147483647"},
        {"CAST(70000 AS SMALLINT)", "conversion error: '70000' is not a valid smallint value"},
        {"CAST(-32768 AS SMALLINT)", "-32768"},
        {"CAST(-1 AS WORD)", "conversion error: '-1' is not a valid word value"},
        {"CAST(1E300 AS DECIMAL(10,4))", "conversion error: '1E300' is not a valid BCD value"},
        {"CAST(1E15 AS DECIMAL(20,4))", "conversion error: '1E15' is not a valid BCD value"},
        {"CAST(12.345 AS DECIMAL(10,2))", "12.35bcd"},
        {"CAST(Stamp + 2147483647 AS CHAR(40))",
         "conversion error: '1,85542976796958E20' is not a valid date and time value"},
        {"CAST(Stamp + 2147483647 AS DATE)", "conversion error"},
        {"CAST(Stamp AS CHAR(40))", "'2020-03-01 10:30:15'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string result = EvaluateOrError(record_, c.text);
        if (std::string(c.result) == "conversion error")
            EXPECT_EQ(result.rfind("conversion error", 0), 0u) << result;
        else if (std::string(c.text).find("Stamp + ") != std::string::npos)
            EXPECT_EQ(result.rfind("conversion error: '", 0), 0u) << result;
        else
            EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(TimestampToText(1e300, DefaultLanguageSettings(0, 0)), "");
    EXPECT_EQ(TimestampToText(std::nan(""), DefaultLanguageSettings(0, 0)), "");
    EXPECT_EQ(TimestampToText(-5e10, DefaultLanguageSettings(0, 0)), "");
}

}  // namespace
