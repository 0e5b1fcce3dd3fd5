// A small fake record for expression tests: named, typed column values
// (some NULL), a resolver and a value callback over them, and helpers that
// parse, verify and evaluate a text against the record.
#pragma once

#include "engine/text/date_time_text.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/exp_verify.h"
#include "engine/text/language_settings.h"
#include "engine/text/number_text.h"
#include "engine/text/text_util.h"
#include "tests/expr/exp_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace veldor::engine::exptest {

// An in-memory row stands in for a table record, so that expression texts can be run from parsing
// to a printed result. Prepare parses a text and verifies it with Resolve, which writes a column's
// number, type and size into each field node. Evaluation then calls Value, which uses that number
// to copy the column's bytes into the node, and Show prints the outcome. The tree keeps column
// numbers, not pointers, so one prepared tree can run against another record as long as its
// columns stand in the same order.
struct FakeColumn {
    std::string name;
    std::uint8_t type;
    std::uint8_t subType;
    std::uint32_t size;
    std::uint8_t scale;
    // Value sizes the node's buffer from `size` and then copies this whole vector, so outside
    // blobs it must not be longer than `size`.
    std::vector<std::uint8_t> value;  // empty for NULL
};

class FakeRecord {
public:
    FakeRecord& Add(const std::string& name, std::uint8_t type, std::uint32_t size,
                    std::vector<std::uint8_t> value, std::uint8_t subType = 0,
                    std::uint8_t scale = 0) {
        columns_.push_back({name, type, subType, size, scale, std::move(value)});
        return *this;
    }
    // `size` counts characters without the terminating zero: a size of 20 declares a 21-byte
    // column.
    FakeRecord& String(const std::string& name, std::uint32_t size, const char* text) {
        std::vector<std::uint8_t> v;
        // A null `text` leaves the vector empty, which means NULL; "" still stores its terminating
        // zero and so stays a non-NULL empty string.
        if (text != nullptr) v.assign(text, text + std::strlen(text) + 1);
        return Add(name, ft::kString, size + 1, v);
    }
    // The type is a parameter because integers, dates (day numbers) and times (milliseconds) share
    // this 4-byte form.
    FakeRecord& Int32(const std::string& name, std::uint8_t type, std::int32_t value) {
        std::vector<std::uint8_t> v(4);
        WriteInt32(v.data(), value);
        return Add(name, type, 4, v);
    }
    FakeRecord& Int16(const std::string& name, std::uint8_t type, std::int16_t value) {
        std::vector<std::uint8_t> v(2);
        WriteInt16(v.data(), value);
        return Add(name, type, 2, v);
    }
    FakeRecord& Double(const std::string& name, std::uint8_t type, double value) {
        std::vector<std::uint8_t> v(8);
        WriteDouble(v.data(), value);
        return Add(name, type, 8, v);
    }
    FakeRecord& Null(const std::string& name, std::uint8_t type, std::uint32_t size) {
        return Add(name, type, size, {});
    }

    // The result points into the column vector, so adding a column may invalidate it. With
    // duplicate names the first column wins.
    const FakeColumn* Find(const std::string& name) const {
        for (const FakeColumn& c : columns_)
            if (SameText(c.name, name)) return &c;
        return nullptr;
    }
    std::vector<FakeColumn>& Columns() { return columns_; }

    static bool Resolve(void* context, TExpToken& node) {
        const FakeColumn* c = static_cast<FakeRecord*>(context)->Find(node.FieldName);
        if (c == nullptr) return false;
        // Field numbers start at 1: the third column gets 3, and Value subtracts the 1 again.
        node.FieldNumber =
            static_cast<std::uint16_t>(c - static_cast<FakeRecord*>(context)->columns_.data() + 1);
        node.DataType = c->type;
        node.SubType = c->subType;
        node.DataSize = c->size;
        node.Scale = c->scale;
        return true;
    }

    // Reads from `record` (a FakeRecord) by the resolved field number.
    static bool Value(void*, const void* record, TExpToken& node) {
        const auto* self = static_cast<const FakeRecord*>(record);
        // An unresolved number 0 or one past the last column makes at() throw instead of reading
        // foreign memory.
        const FakeColumn& c = self->columns_.at(node.FieldNumber - 1);
        // A blob's declared size says nothing about its content: "Notes" declares 8 but holds 10
        // bytes, so the real length is used.
        const std::uint32_t size =
            c.type == ft::kBlob ? static_cast<std::uint32_t>(c.value.size()) : c.size;
        // A NULL blob has length 0; the buffer still gets at least one byte.
        node.ResizeValueBuffer(std::max<std::uint32_t>(size, 1));
        // Clears what an earlier value left behind, since a string is usually shorter than its
        // column and a NULL copies nothing.
        std::memset(node.Value(), 0, node.ValueCapacity());
        if (!c.value.empty()) std::memcpy(node.Value(), c.value.data(), c.value.size());
        node.IsNull = c.value.empty();
        if (c.type == ft::kBlob) node.DataSize = size;
        return true;
    }

private:
    std::vector<FakeColumn> columns_;
};

inline std::int32_t Day(int y, int m, int d) {
    std::int32_t day = 0;
    EncodeDate({y, m, d}, day);
    return day;
}

// Ms(10, 30, 15) is 630 minutes, then 37815 seconds, then 37815000.
inline std::int32_t Ms(int h, int m, int s) {
    return ((h * 60 + m) * 60 + s) * 1000;
}

// The standard fixture.
inline FakeRecord StandardRecord() {
    FakeRecord r;
    const char* memo = "memo text";
    // Tests reach columns by position (0 is Name, 2 is Qty, 6 is Born), so new columns belong at
    // the end.
    r.String("Name", 20, "Alice")
        .String("Region", 2, "N")
        .Int32("Qty", ft::kInteger, 5)
        .Int16("Small", ft::kSmallInt, -5)
        .Int16("Units", ft::kWord, 7)
        .Double("Price", ft::kFloat, 25.5)
        .Int32("Born", ft::kDate, Day(2020, 3, 1))
        .Int32("At", ft::kTime, Ms(10, 30, 15))
        .Double("Stamp", ft::kTimestamp,
                static_cast<double>(Day(2020, 3, 1)) * kMillisecondsPerDay + Ms(10, 30, 15))
        .Int16("Active", ft::kBoolean, 1)
        .Add("Notes", ft::kBlob, 8, std::vector<std::uint8_t>(memo, memo + 10), fst::kMemo)
        .Add("Pic", ft::kBlob, 8, {1, 2, 3}, fst::kGraphic)
        .Add("Data", ft::kBytes, 4, {1, 2, 3, 4})
        .Null("NullInt", ft::kInteger, 4)
        .Null("NullName", ft::kString, 11)
        .Null("NullDate", ft::kDate, 4)
        .Null("NullFlag", ft::kBoolean, 2);
    std::vector<std::uint8_t> amount(8);
    WriteInt64(amount.data(), PackCurrency(123400, 2));  // 12.34
    r.Add("Amount", ft::kBcd, 8, amount, 0, 2);
    return r;
}

// Parses and verifies `text` against `record`.
inline TExpTokenPtr Prepare(FakeRecord& record, const std::string& text,
                            TParseOptions options = kSqlOptions) {
    TExpTokenPtr tree = Parse(text, options);
    // `record` travels as an untyped context pointer that Resolve casts back, so it must be the
    // FakeRecord itself.
    VerifyExpressionToken(ec::kSqlError, "", "WHERE clause", nullptr, tree.get(), &record,
                          &FakeRecord::Resolve, true);
    return tree;
}

// The value of a result as text: NULL, true/false, numbers, 'strings',
// dates yyyy-mm-dd, times hh:mm:ss(.zzz), timestamps "date time".
inline std::string Show(const TExpToken& v) {
    // Must come first: a NULL has no meaningful bytes for the cases below to read.
    if (v.IsNull) return "NULL";
    char buffer[64];
    switch (v.DataType) {
    case ft::kBoolean:
        return ReadUInt16(v.Value()) != 0 ? "true" : "false";
    case ft::kSmallInt:
    case ft::kInteger:
    case ft::kWord:
        return std::to_string(ValueAsInt64(v));
    case ft::kFloat:
        std::snprintf(buffer, sizeof buffer, "%.10g", ReadDouble(v.Value()));
        // The suffixes "f" and "bcd" let an expected text check the result type too: 2 is an
        // integer, 2f a float.
        return std::string(buffer) + "f";
    case ft::kBcd:
        // The decimal sign follows the language settings in force, so 1.5 shows as "1,5bcd" under
        // German.
        return CurrencyToText(ValueAsCurrency(v)) + "bcd";
    case ft::kString:
        return "'" + std::string(v.AsCString()) + "'";
    case ft::kDate: {
        const TDateParts d = DecodeDate(ReadInt32(v.Value()));
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
        return buffer;
    }
    case ft::kTime: {
        const std::int32_t ms = ReadInt32(v.Value());
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60);
        return buffer;
    }
    case ft::kTimestamp: {
        const double ts = ReadDouble(v.Value());
        // A timestamp counts milliseconds, so dividing by a day's worth and cutting the fraction
        // gives the day number; the remainder is the time of day.
        const auto day = static_cast<std::int32_t>(ts / kMillisecondsPerDay);
        const auto ms =
            static_cast<std::int32_t>(ts - static_cast<double>(day) * kMillisecondsPerDay);
        const TDateParts d = DecodeDate(day);
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month,
                      d.day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
        return buffer;
    }
    default:
        return "type " + std::to_string(v.DataType);
    }
}

// Evaluates under language 0. Engine and conversion errors pass through to the caller.
inline std::string EvaluateText(FakeRecord& record, const std::string& text) {
    TExpTokenPtr tree = Prepare(record, text);
    TExpTokenPtr result =
        EvaluateExpressionToken(tree.get(), &record, nullptr, &FakeRecord::Value, 0, 0);
    return Show(*result);
}

// Holds the engine's own (language 0) settings for a test.
class AnsiSettings : public ::testing::Test {
protected:
    // As a base class member it is set before a derived fixture builds its record and restored
    // after that record is gone.
    TLanguageSettingsSwitch settings_{kLanguageAnsiStandard, kSortDefault};
};

}  // namespace veldor::engine::exptest
