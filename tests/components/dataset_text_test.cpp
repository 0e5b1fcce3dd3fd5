// Text between clients and a table through the dataset: UTF-8 in and out of
// the code page of the table's language, cut buffers, and comparisons by
// the table's collation.
#include "engine/components/veldor_table.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;

namespace {

class DataSetText : public DataSetTest {
protected:
    // A one-field table in the given language.
    std::unique_ptr<TVELDORTable> OpenIn(const std::string& name, std::uint16_t language) {
        TTableDefinition definition;
        definition.data.languageId = static_cast<std::int16_t>(language);
        definition.data.fields = {MakeField("Text", fldString, 20)};
        LayOutFields(definition.data.fields);
        definition.indexes = {TIndexDefinition()};
        MakeTable(name, definition);
        auto table = Table(name);
        table->Open();
        return table;
    }
};

TEST_F(DataSetText, ConversionsFollowTheTableCodePage) {
    auto western = OpenIn("WEST", 0x0407);   // code page 1252
    auto cyrillic = OpenIn("EAST", 0x0419);  // code page 1251
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";  // "Grüße €"
    EXPECT_EQ(western->AnsiToNative(text), "Gr\xFC\xDF" "e \x80");
    EXPECT_EQ(western->NativeToAnsi("Gr\xFC\xDF" "e \x80"), text);
    EXPECT_EQ(cyrillic->AnsiToNative("\xD0\x96"), "\xC6");  // "Ж"
    EXPECT_EQ(cyrillic->NativeToAnsi("\xC6"), "\xD0\x96");
    EXPECT_THROW(western->AnsiToNative("\xD0\x96"), EDatabaseError);  // no "Ж" in 1252
    EXPECT_THROW(western->AnsiToNative("\xC3"), EDatabaseError);      // cut UTF-8
    western->Close();
    EXPECT_THROW(western->AnsiToNative("a"), EDatabaseError);
}

TEST_F(DataSetText, BuffersTakeWholeCharacters) {
    auto table = OpenIn("WEST", 0x0407);
    char buffer[8];
    // Native "Grü" takes 3 bytes, its UTF-8 form 4: a 4-byte buffer holds 3.
    EXPECT_EQ(table->AnsiToNativeBuf("Gr\xC3\xBC\xC3\x9F", buffer, 4), 3u);
    EXPECT_STREQ(buffer, "Gr\xFC");
    EXPECT_EQ(table->NativeToAnsiBuf("Gr\xFC\xDF", buffer, 4), 2u);
    EXPECT_STREQ(buffer, "Gr");
    EXPECT_EQ(table->NativeToAnsiBuf("Gr\xFC\xDF", buffer, 5), 4u);
    EXPECT_STREQ(buffer, "Gr\xC3\xBC");
    EXPECT_EQ(table->AnsiToNativeBuf("abc", buffer, 0), 0u);
}

TEST_F(DataSetText, ComparisonsUseTheTableCollation) {
    auto bytes = OpenIn("PLAIN", 0);  // no language: byte order
    auto german = OpenIn("WEST", 0x0407);
    struct Case { TVELDORTable* table; const char* a; const char* b; std::size_t length; int str, text; };
    const Case cases[] = {
        {bytes.get(), "a", "B", 0, 1, -1},
        {german.get(), "a", "B", 0, -1, -1},
        {german.get(), "abc", "ABD", 0, -1, -1},
        {german.get(), "abX", "abY", 2, 0, 0},
        {german.get(), "same", "same", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table->NativeCompareStr(c.a, c.b, c.length), c.str) << c.a << " " << c.b;
        EXPECT_EQ(c.table->NativeCompareText(c.a, c.b, c.length), c.text) << c.a << " " << c.b;
    }
    EXPECT_NE(german->NativeCompareStr("ab", "AB"), 0);
    EXPECT_EQ(german->NativeCompareText("ab", "AB"), 0);
}

}  // namespace
