// Strings across the client boundary: input lengths, and results written
// into client buffers with their lengths, truncation and result codes.
#include "driver/client_buffer.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::odbc;

namespace {

class Recorder : public OdbcObject {
public:
    std::string States() const {
        std::string states;
        for (const auto& e : errors) states += std::string(states.empty() ? "" : " ") + e->sqlState;
        return states;
    }
};

TEST(ClientBuffer, InputLengths) {
    Recorder handle;
    const auto* text = reinterpret_cast<const SQLCHAR*>("SELECT 1\0tail");
    EXPECT_EQ(InputText(handle, text, SQL_NTS).value(), "SELECT 1");
    EXPECT_EQ(InputText(handle, text, 6).value(), "SELECT");
    EXPECT_EQ(InputText(handle, text, 0).value(), "");
    EXPECT_EQ(InputText(handle, text, 13).value(), std::string_view("SELECT 1\0tail", 13));
    EXPECT_EQ(InputText(handle, nullptr, SQL_NTS).value(), "");
    EXPECT_TRUE(handle.errors.empty());
    EXPECT_FALSE(InputText(handle, text, -5).has_value());
    EXPECT_FALSE(InputText(handle, text, SQL_NULL_DATA).has_value());
    EXPECT_EQ(handle.States(), "HY090 HY090");
}

// "Añ€😀": 1 + 2 + 3 + 4 bytes.
const std::string kUtf8 = "A\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(ClientBuffer, Utf8ResultsAreCutBetweenCharacters) {
    struct Case {
        SQLLEN bufferLength;
        const char* written;  // nullptr: the buffer is untouched
        SQLRETURN rc;
    } cases[] = {
        {11, "A\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80", SQL_SUCCESS},
        {10, "A\xC3\xB1\xE2\x82\xAC", SQL_SUCCESS_WITH_INFO},  // not half the 4-byte one
        {7, "A\xC3\xB1\xE2\x82\xAC", SQL_SUCCESS_WITH_INFO},
        {6, "A\xC3\xB1", SQL_SUCCESS_WITH_INFO},
        {3, "A", SQL_SUCCESS_WITH_INFO},
        {2, "A", SQL_SUCCESS_WITH_INFO},
        {1, "", SQL_SUCCESS_WITH_INFO},
        {0, nullptr, SQL_SUCCESS_WITH_INFO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        Recorder handle;
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        SQLLEN length = -7;
        EXPECT_EQ(WriteUtf8Result(handle, kUtf8, buffer, c.bufferLength, &length), c.rc);
        EXPECT_EQ(length, 10);
        if (c.written != nullptr) {
            EXPECT_STREQ(buffer, c.written);
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
        EXPECT_EQ(handle.States(), c.rc == SQL_SUCCESS ? "" : "01004");
    }
}

TEST(ClientBuffer, BadBufferLengthsAndNullBuffers) {
    Recorder handle;
    char buffer[8] = "#######";
    SQLSMALLINT shortLength = -7;
    EXPECT_EQ(WriteUtf8Result(handle, "abc", buffer, -1, &shortLength), SQL_ERROR);
    EXPECT_EQ(shortLength, -7);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(WriteUtf16Result(handle, u"abc", buffer, -2, &shortLength), SQL_ERROR);
    EXPECT_EQ(handle.States(), "HY090 HY090");
    // A null buffer gets only the length, without a truncation record.
    Recorder quiet;
    SQLINTEGER length = 0;
    EXPECT_EQ(WriteUtf8Result(quiet, "abc", nullptr, 100, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(WriteUtf16Result(quiet, u"abc", nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 6);
    EXPECT_TRUE(quiet.errors.empty());
    // An empty text fits a zero-length buffer.
    EXPECT_EQ(WriteUtf8Result(quiet, "", buffer, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 0);
    // Lengths saturate in narrow cells, and no cell at all is fine.
    const std::string big(40000, 'x');
    EXPECT_EQ(WriteUtf8Result(quiet, big, nullptr, 0, &shortLength), SQL_SUCCESS);
    EXPECT_EQ(shortLength, 32767);
    EXPECT_EQ(WriteUtf8Result(quiet, big, nullptr, 0, static_cast<SQLLEN*>(nullptr)), SQL_SUCCESS);
}

TEST(ClientBuffer, Utf16ResultsKeepSurrogatePairsWhole) {
    const std::u16string text = u"A\u00F1\U0001F600B";  // 5 units, 10 bytes
    struct Case {
        SQLLEN bufferLength;
        std::u16string written;
        SQLRETURN rc;
    } cases[] = {
        {12, text, SQL_SUCCESS},
        {11, u"A\u00F1\U0001F600", SQL_SUCCESS_WITH_INFO},  // an odd byte is not a unit
        {10, u"A\u00F1\U0001F600", SQL_SUCCESS_WITH_INFO},
        {8, u"A\u00F1", SQL_SUCCESS_WITH_INFO},  // not the high half alone
        {6, u"A\u00F1", SQL_SUCCESS_WITH_INFO},
        {2, u"", SQL_SUCCESS_WITH_INFO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        Recorder handle;
        // One byte in, so the writes are unaligned.
        alignas(8) char storage[20];
        std::memset(storage, 0x7F, sizeof storage);
        char* buffer = storage + 1;
        SQLLEN length = 0;
        EXPECT_EQ(WriteUtf16Result(handle, text, buffer, c.bufferLength, &length), c.rc);
        EXPECT_EQ(length, 10);
        std::u16string written((c.written.size() + 1), u'?');
        std::memcpy(written.data(), buffer, written.size() * 2);
        EXPECT_EQ(written, c.written + u'\0');
        EXPECT_EQ(handle.States(), c.rc == SQL_SUCCESS ? "" : "01004");
    }
}

}  // namespace

namespace {

// Diagnostic texts follow the same rule when a short buffer cuts them.
TEST(ClientBuffer, DiagnosticTextsAreCutBetweenCharacters) {
    SQLCHAR buffer[8];
    EXPECT_TRUE(CopyOutText("Tabla \xC3\xB1u", buffer, 8));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Tabla ");
    EXPECT_FALSE(CopyOutText("Tabla\xC3\xB1", buffer, 8));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Tabla\xC3\xB1");
}

}  // namespace
