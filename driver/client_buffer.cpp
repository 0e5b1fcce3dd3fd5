/*
 * Converts client pointers and lengths into string views and copies driver text back out, posting
 * a diagnostic on the handle for refused lengths and cut texts. Both output functions fill a
 * TTextCopy in the same order: full length, refusal, null buffer, no room, then copy and
 * terminate.
 */
#include "driver/client_buffer.h"

#include <cstring>

namespace veldor::odbc {

namespace {

constexpr SQLLEN kUtf16Unit = sizeof(char16_t);

bool IsUtf8Continuation(char byte) {
    // Continuation bytes have 10 as their top two bits: 0xA9 & 0xC0 is 0x80, while the lead byte
    // 0xC3 gives 0xC0.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

SQLRETURN Refuse(OdbcObject& handle, DiagCode code) {
    handle.Post(code);
    return SQL_ERROR;
}

SQLRETURN Truncated(OdbcObject& handle) {
    handle.Post(DiagCode::StringTruncated);
    return SQL_SUCCESS_WITH_INFO;
}

}  // namespace

// The length is checked before the pointer, so a bad length is refused even for a null text. The
// view refers to the caller's memory and is valid only as long as that is.
std::optional<std::string_view> InputText(OdbcObject& handle, const SQLCHAR* text, SQLLEN length) {
    if (length < 0 && length != SQL_NTS) {
        Refuse(handle, DiagCode::InvalidLength);
        return std::nullopt;
    }
    if (text == nullptr) return std::string_view{};
    const char* chars = reinterpret_cast<const char*>(text);
    if (length == SQL_NTS) return std::string_view(chars);
    return std::string_view(chars, static_cast<std::size_t>(length));
}

// Steps back while the first byte left out is a continuation byte. For "a" followed by the bytes
// C3 A9 and a limit of 2, byte 2 is A9, so the cut moves to 1 and the whole sequence is dropped.
std::size_t Utf8CutPoint(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) return text.size();
    std::size_t cut = limit;
    while (cut > 0 && IsUtf8Continuation(text[cut])) --cut;
    return cut;
}

TTextCopy CopyUtf8Out(OdbcObject& handle, std::string_view text, SQLPOINTER buffer,
                      SQLLEN bufferLength) {
    TTextCopy copy;
    copy.length = text.size();
    if (bufferLength < 0) {
        copy.rc = Refuse(handle, DiagCode::InvalidLength);
        return copy;
    }
    if (buffer == nullptr) return copy;
    // Without this case the subtraction below would turn a length of 0 into a huge limit.
    if (bufferLength == 0) {
        if (!text.empty()) copy.rc = Truncated(handle);
        return copy;
    }
    auto* out = static_cast<char*>(buffer);
    copy.copied = Utf8CutPoint(text, static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(out, text.data(), copy.copied);
    out[copy.copied] = '\0';
    if (copy.copied < text.size()) copy.rc = Truncated(handle);
    return copy;
}

TTextCopy CopyUtf16Out(OdbcObject& handle, std::u16string_view text, SQLPOINTER buffer,
                       SQLLEN bufferLength) {
    TTextCopy copy;
    copy.length = text.size() * kUtf16Unit;
    if (bufferLength < 0) {
        copy.rc = Refuse(handle, DiagCode::InvalidLength);
        return copy;
    }
    if (buffer == nullptr) return copy;
    if (bufferLength < kUtf16Unit) {
        // No room even for the terminator.
        if (!text.empty()) copy.rc = Truncated(handle);
        return copy;
    }
    // Lengths are in bytes and an odd one loses its last byte: 7 bytes hold 3 units, leaving 2 for
    // text beside the terminator.
    const auto room = static_cast<std::size_t>(bufferLength / kUtf16Unit - 1);
    std::size_t units = text.size() <= room ? text.size() : room;
    // A high surrogate as the last kept unit means its partner was cut off, so it goes too.
    if (units < text.size() && units > 0 && IsHighSurrogate(text[units - 1])) --units;
    // The client's buffer need not be aligned for 16-bit units.
    auto* out = static_cast<char*>(buffer);
    const char16_t terminator = u'\0';
    std::memcpy(out, text.data(), units * sizeof(char16_t));
    std::memcpy(out + units * sizeof(char16_t), &terminator, sizeof terminator);
    copy.copied = units;
    if (units < text.size()) copy.rc = Truncated(handle);
    return copy;
}

}  // namespace veldor::odbc
