// Binding parameter values: each "?" takes type, size, NULL flag and value
// from its field definition and slot, a BLOB through its length and address;
// slots outside the record are refused.
#include "engine/expr/exp_values.h"
#include "tests/sql/sql_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace veldor::engine;
using namespace veldor::engine::sqltest;

namespace {

// Builds records by hand, binds them to a prepared statement and inspects the resulting parameter
// nodes or the error. A slot starts at its definition's offset with a flag byte, 1 for a value and
// 0 for NULL, and the data follows it. Definitions and parameters are matched by position, so the
// first definition feeds the first "?". The refusal tests keep the flag at 1 so that the data
// behind it matters.
TFieldDefinition Definition(std::uint8_t type, std::uint8_t size, std::uint16_t offset) {
    TFieldDefinition definition;
    definition.SetType(type);
    definition.SetSize(size);
    definition.UpdateFieldSize();
    definition.SetOffset(offset);
    return definition;
}

class ParameterBindingTest : public ::testing::Test, public TStatementFixture {
protected:
    void SetUp() override { Prepare("SELECT a FROM t WHERE a = ? AND b = ? AND c = ?"); }
};

TEST_F(ParameterBindingTest, ValuesComeFromTheirSlots) {
    const std::string memo = "a long text held elsewhere";
    const std::uint8_t* memoBytes = reinterpret_cast<const std::uint8_t*>(memo.data());
    // The filler differs from zero, so the NULL string at 5 has to be recognized by its flag byte
    // and not by empty data.
    std::vector<std::uint8_t> record(64, 0xEE);
    // Integer 1234 at 0, a NULL string at 5, a BLOB at 20.
    record[0] = 1;
    WriteInt32(&record[1], 1234);
    record[5] = 0;
    record[20] = 1;
    WriteInt32(&record[21], static_cast<std::int32_t>(memo.size()));
    // The address begins at byte 25, which is not aligned for a pointer, hence the byte copy. The
    // slot holds memo's address and not its text, so memo must still be alive when the value is
    // read.
    std::memcpy(&record[25], &memoBytes, sizeof memoBytes);
    const std::vector<TFieldDefinition> definitions = {
        Definition(ft::kInteger, 0, 0), Definition(ft::kString, 10, 5),
        Definition(ft::kBlob, 0, 20)};
    Statement.SetStatementParameters(definitions, record);

    const TExpToken& integer = *Statement.Parameters[0];
    EXPECT_EQ(integer.DataType, ft::kInteger);
    EXPECT_FALSE(integer.IsNull);
    EXPECT_EQ(ReadInt32(integer.Value()), 1234);
    const TExpToken& text = *Statement.Parameters[1];
    EXPECT_EQ(text.DataType, ft::kString);
    EXPECT_TRUE(text.IsNull);
    const TExpToken& blob = *Statement.Parameters[2];
    EXPECT_EQ(blob.DataType, ft::kBlob);
    EXPECT_EQ(blob.DataSize, memo.size());
    EXPECT_EQ(std::string(blob.AsStringView()), memo);
}

TEST_F(ParameterBindingTest, ASlotOutsideTheRecordIsRefused) {
    std::vector<std::uint8_t> record(8, 1);
    // The flag would sit at byte 4 and the integer at bytes 5 to 8, but the last byte of the
    // record is 7. One byte too many is enough for a refusal.
    const std::vector<TFieldDefinition> beyond = {Definition(ft::kInteger, 0, 4)};
    EXPECT_EQ(ErrorMessageOf([&] { Statement.SetStatementParameters(beyond, record); }),
              "Internal parameter error");
    // Here even the start of the slot lies outside the record.
    const std::vector<TFieldDefinition> farBeyond = {Definition(ft::kString, 200, 60000)};
    EXPECT_EQ(ErrorMessageOf([&] { Statement.SetStatementParameters(farBeyond, record); }),
              "Internal parameter error");
}

TEST_F(ParameterBindingTest, ABlobWithoutBytesIsRefused) {
    std::vector<std::uint8_t> record(32, 0);
    record[0] = 1;
    // The slot fits easily into the 32 bytes, so its position cannot be the cause of the error.
    WriteInt32(&record[1], 10);  // ten bytes at a null address
    const std::vector<TFieldDefinition> definitions = {Definition(ft::kBlob, 0, 0)};
    EXPECT_EQ(ErrorMessageOf([&] { Statement.SetStatementParameters(definitions, record); }),
              "Internal parameter error");
}

}  // namespace
