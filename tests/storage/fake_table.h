// A stand-in for the table that owns a data file, with switches for what the
// data file asks of it, and helpers to build field definitions.
#pragma once

#include "engine/text/date_time_text.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_definition.h"

#include <cctype>
#include <string>
#include <vector>

namespace veldor::test {

// Answers a data file's questions to its owner from public fields that a test sets directly, and
// counts change notices instead of acting on them. The helpers below it build a field definition
// or a day number in a single expression.
class FakeTable : public engine::TDataFileOwner {
public:
    std::string GetTableName() const override { return name; }
    bool HasPrimaryIndex() const override { return primaryIndex; }
    bool HoldsTransactionLock() const override { return transaction; }
    void MarkTableChanged() override { ++changes; }
    // Only the text "bad" is refused, so a test chooses the outcome through the expression; the
    // field itself is ignored.
    bool VerifyFieldExpression(const engine::TFieldDefinition&, const std::string& text) override {
        return text != "bad";
    }
    // Language 999 is the one unknown locale, whatever the second argument says.
    bool IsLocaleKnown(std::uint16_t languageId, std::uint16_t) override {
        return languageId != 999;
    }
    std::string UpperFieldName(const std::string& text) override {
        std::string upper = text;
        // The inner cast is needed because std::toupper is undefined for negative values other
        // than EOF, and a plain char above 127 may be negative.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }

    std::string name = "BOOKS.DAT";
    bool primaryIndex = true;
    bool transaction = false;
    int changes = 0;
};

inline engine::TFieldDefinition MakeField(const std::string& name, std::uint8_t type,
                                          std::uint8_t size = 0, std::uint8_t subtype = 0,
                                          std::uint8_t decimals = 0) {
    engine::TFieldDefinition field;
    field.SetName(name);
    field.SetType(type);
    field.SetSize(size);
    field.SetSubtype(subtype);
    field.SetDecimals(decimals);
    return field;
}

inline std::int32_t DayNumber(int year, int month, int day) {
    std::int32_t number = 0;
    engine::EncodeDate({year, month, day}, number);
    return number;
}

}  // namespace veldor::test
