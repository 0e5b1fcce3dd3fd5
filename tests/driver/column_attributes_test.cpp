// SQLColAttribute's answers for a described column: texts, numbers, and the
// identifiers the driver does not answer.
#include "driver/column_attributes.h"

#include "engine/storage/field_types.h"

#include <string>

#include <gtest/gtest.h>

using namespace veldor::odbc;
namespace ve = veldor::engine;

namespace {

// Bare handle for the calls below. The diagnostic records WriteColumnAttribute leaves are read
// back from its inherited errors list.
class Recorder : public OdbcObject {};

TEST(ColumnAttributes, TextsAndNumbersOfADescribedColumn) {
    // The 2 in the BCD field's definition must come back as SQL_DESC_SCALE, with the type reported
    // as SQL_DECIMAL.
    const Desc desc = MakeDesc(nullptr, "Price", MapFieldType({ve::fldBCD, 0, 0, 2}, SQL_OV_ODBC3),
                               "ORDERS", "Price");
    Recorder handle;
    char text[32] = {};
    SQLSMALLINT length = 0;
    SQLLEN number = -1;
    // Builds the string from the reported length instead of the terminator, so a wrong length
    // fails the comparison too.
    const auto textOf = [&](SQLUSMALLINT id) {
        EXPECT_EQ(WriteColumnAttribute(handle, desc, 3, id, text, sizeof text, &length, &number),
                  SQL_SUCCESS) << id;
        return std::string(text, static_cast<std::size_t>(length));
    };
    // Null text and length pointers are accepted when only a number is wanted.
    const auto numberOf = [&](SQLUSMALLINT id) {
        EXPECT_EQ(WriteColumnAttribute(handle, desc, 3, id, nullptr, 0, nullptr, &number),
                  SQL_SUCCESS) << id;
        return number;
    };
    EXPECT_EQ(textOf(SQL_DESC_NAME), "Price");
    EXPECT_EQ(textOf(SQL_DESC_LABEL), "Price");
    EXPECT_EQ(textOf(SQL_DESC_BASE_TABLE_NAME), "ORDERS");
    EXPECT_EQ(textOf(SQL_DESC_TYPE_NAME), desc.type.typeName);
    // The count is the 3 passed in by the caller, as a single column's Desc does not supply it.
    EXPECT_EQ(numberOf(SQL_DESC_COUNT), 3);
    EXPECT_EQ(numberOf(SQL_DESC_CONCISE_TYPE), SQL_DECIMAL);
    EXPECT_EQ(numberOf(SQL_DESC_PRECISION), 18);
    EXPECT_EQ(numberOf(SQL_DESC_SCALE), 2);
    EXPECT_EQ(numberOf(SQL_DESC_NULLABLE), SQL_NULLABLE);
    EXPECT_EQ(numberOf(SQL_DESC_UNNAMED), SQL_NAMED);
    EXPECT_EQ(numberOf(SQL_DESC_NUM_PREC_RADIX), 10);
    EXPECT_EQ(numberOf(SQL_DESC_UPDATABLE), SQL_ATTR_READONLY);

    // Three bytes hold "Pr" and the terminator, yet the length must still be the full 5.
    char shortText[3] = {};
    EXPECT_EQ(WriteColumnAttribute(handle, desc, 3, SQL_DESC_NAME, shortText, sizeof shortText,
                                   &length, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(WriteColumnAttribute(handle, desc, 3, 9999, text, sizeof text, &length, &number),
              SQL_ERROR);
    // Exactly two records also proves that the successful calls above left none.
    ASSERT_EQ(handle.errors.size(), 2u);
    EXPECT_STREQ(handle.errors[0]->sqlState, "01004");
    EXPECT_STREQ(handle.errors[1]->sqlState, "HY091");
}

}  // namespace
