// The table that owns a benchmark's data or BLOB file: no primary index, no
// transaction, every expression and locale accepted.
#pragma once

#include "engine/storage/data_file_owner.h"
#include "engine/storage/field_definition.h"

#include <cstdint>
#include <string>
#include <utility>

class BenchTable : public veldor::engine::TDataFileOwner {
public:
    explicit BenchTable(std::string name = "BENCH.DAT") : name_(std::move(name)) {}
    std::string GetTableName() const override { return name_; }
    bool HasPrimaryIndex() const override { return false; }
    bool HoldsTransactionLock() const override { return false; }
    void MarkTableChanged() override {}
    bool VerifyFieldExpression(const veldor::engine::TFieldDefinition&,
                               const std::string&) override {
        return true;
    }
    bool IsLocaleKnown(std::uint16_t, std::uint16_t) override { return true; }
    std::string UpperFieldName(const std::string& name) override { return name; }

private:
    std::string name_;
};

// A field definition with its name, type and storage size.
inline veldor::engine::TFieldDefinition BenchField(const char* name, std::uint8_t type,
                                                   std::uint8_t size = 0) {
    veldor::engine::TFieldDefinition field;
    field.SetName(name);
    field.SetType(type);
    field.SetSize(size);
    return field;
}
