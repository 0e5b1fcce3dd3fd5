// Column values into client buffers: the dispatch by C type, the canonical
// text of each kind of value, and the piecewise reading of text, wide text
// and binary targets. Numbers and dates are in value_conversion_fixed.cpp.
#include "driver/value_conversion.h"

#include "driver/client_buffer.h"
#include "driver/value_conversion_internal.h"
#include "engine/text/code_page_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace veldor::odbc {

// Each of these factories sets the kind and the one field that kind uses; the other fields keep
// their defaults and mean nothing for that kind.
TColumnValue TColumnValue::OfInteger(std::int64_t value) {
    TColumnValue result;
    result.kind = Kind::Integer;
    result.integer = value;
    return result;
}

TColumnValue TColumnValue::OfFloat(double value) {
    TColumnValue result;
    result.kind = Kind::Float;
    result.real = value;
    return result;
}

TColumnValue TColumnValue::OfDecimal(std::string exactText) {
    TColumnValue result;
    result.kind = Kind::Decimal;
    result.text = std::move(exactText);
    return result;
}

TColumnValue TColumnValue::OfBoolean(bool value) {
    TColumnValue result;
    result.kind = Kind::Boolean;
    result.boolean = value;
    return result;
}

// Date, Time and Timestamp share one set of parts, so the caller has to pass one of these three
// kinds.
TColumnValue TColumnValue::OfMoment(Kind kind, const TDateTimeParts& parts) {
    TColumnValue result;
    result.kind = kind;
    result.moment = parts;
    return result;
}

TColumnValue TColumnValue::OfText(std::string utf8) {
    TColumnValue result;
    result.kind = Kind::Text;
    result.text = std::move(utf8);
    return result;
}

TColumnValue TColumnValue::OfBytes(std::string bytes) {
    TColumnValue result;
    result.kind = Kind::Bytes;
    result.text = std::move(bytes);
    return result;
}

namespace {

using Kind = TColumnValue::Kind;

std::string DateText(const TDateTimeParts& parts) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return text;
}

std::string TimeText(const TDateTimeParts& parts) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
    std::string result = text;
    if (parts.millisecond != 0) {
        std::snprintf(text, sizeof text, ".%03d", parts.millisecond);
        result += text;
    }
    return result;
}

std::string FloatText(double value) {
    char text[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 stays "0.1". It writes no terminator, hence the end pointer.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string HexText(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // char may be signed, and a negative value would index outside kDigits after the shift.
        // The byte 0xAF becomes "AF".
        const auto value = static_cast<unsigned char>(byte);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0x0F];
    }
    return hex;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string utf16;
    utf16.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = engine::Utf8SequenceLength(utf8, at);
        // A length of 0 turns one byte into one replacement character, and reading resumes at the
        // next byte, so the loop moves on even through malformed text.
        if (length == 0) {
            utf16 += static_cast<char16_t>(engine::kReplacementCharacter);
            ++at;
            continue;
        }
        char32_t code = static_cast<unsigned char>(utf8[at]);
        // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for two,
        // three or four bytes. E2 82 AC keeps 0x02 from the lead and ends as 0x20AC.
        if (length > 1) code &= 0x3Fu >> (length - 1);
        for (std::size_t i = 1; i < length; ++i)
            code = (code << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3Fu);
        // Codes above the 16-bit range take a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper ten bits give 0xD83D and lower ten 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            utf16 += static_cast<char16_t>(0xD800 + (code >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(code);
        }
        at += length;
    }
    return utf16;
}

// One piece of a text, wide-text or binary form; `form` is the whole value
// in the target's bytes (UTF-8 or raw) before wide conversion.
SQLRETURN CopyPiece(OdbcObject& handle, const std::string& form, const TTarget& target,
                    TPieceState& piece) {
    if (target.cType == SQL_C_WCHAR) {
        // The whole form is converted again on each call, and piece.offset counts UTF-16 units
        // here, not UTF-8 bytes.
        const std::u16string wide = Utf8ToUtf16(form);
        const std::u16string_view rest = std::u16string_view(wide).substr(piece.offset);
        const TTextCopy copy = CopyUtf16Out(handle, rest, target.buffer, target.bufferLength);
        // An error leaves the offset alone, so the next call returns to the same place.
        if (copy.rc == SQL_ERROR) return copy.rc;
        StoreLength(target.indicator, copy.length);
        if (target.buffer != nullptr) piece.offset += copy.copied;
        // A null buffer only asks for the length and never finishes the value. An empty value
        // finishes on its first call with a buffer, which is what makes the next call answer
        // SQL_NO_DATA.
        piece.finished = piece.offset >= wide.size() && target.buffer != nullptr;
        return copy.rc;
    }
    const std::string_view rest = std::string_view(form).substr(piece.offset);
    TTextCopy copy;
    if (target.cType == SQL_C_BINARY) copy = CopyBytesOut(handle, rest, target);
    else copy = CopyUtf8Out(handle, rest, target.buffer, target.bufferLength);
    if (copy.rc == SQL_ERROR) return copy.rc;
    // The length covers what was left before this call. Ten raw bytes read through a four-byte
    // buffer report 10, 6 and 2, while the offset moves to 4, 8 and 10.
    StoreLength(target.indicator, copy.length);
    if (target.buffer != nullptr) piece.offset += copy.copied;
    piece.finished = piece.offset >= form.size() && target.buffer != nullptr;
    return copy.rc;
}

bool IsPiecewise(SQLSMALLINT cType) {
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

// The bytes a binary target receives: raw bytes, or the text of a value
// that is text already.
bool BinaryForm(const TColumnValue& value, std::string& form) {
    // Integers, floats, booleans and dates have no byte form here, and the caller refuses them as
    // a restricted conversion. A decimal goes out as its characters.
    switch (value.kind) {
    case Kind::Bytes:
    case Kind::Text:
    case Kind::Decimal:
        form = value.text;
        return true;
    default:
        return false;
    }
}

}  // namespace

TTextCopy CopyBytesOut(OdbcObject& handle, std::string_view bytes, const TTarget& target) {
    TTextCopy copy;
    copy.length = bytes.size();
    // Checked before the cast below, which would turn a negative length into an enormous room.
    if (target.bufferLength < 0) {
        handle.Post(DiagCode::InvalidLength);
        copy.rc = SQL_ERROR;
        return copy;
    }
    if (target.buffer == nullptr) return copy;
    const auto room = static_cast<std::size_t>(target.bufferLength);
    copy.copied = bytes.size() <= room ? bytes.size() : room;
    std::memcpy(target.buffer, bytes.data(), copy.copied);
    if (copy.copied < bytes.size()) {
        handle.Post(DiagCode::StringTruncated);
        copy.rc = SQL_SUCCESS_WITH_INFO;
    }
    return copy;
}

// Null gives an empty text, the same as an empty string, so callers must tell the two apart by
// kind first.
std::string CanonicalText(const TColumnValue& value) {
    switch (value.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return std::to_string(value.integer);
    case Kind::Float:
        return FloatText(value.real);
    case Kind::Boolean:
        return value.boolean ? "1" : "0";
    case Kind::Date:
        return DateText(value.moment);
    case Kind::Time:
        return TimeText(value.moment);
    case Kind::Timestamp:
        return DateText(value.moment) + " " + TimeText(value.moment);
    case Kind::Bytes:
        return HexText(value.text);
    case Kind::Decimal:
    case Kind::Text:
        break;
    }
    return value.text;
}

SQLRETURN ConvertColumnValue(OdbcObject& handle, const TColumnValue& value, const TTarget& target,
                             TPieceState& piece) {
    // Tested before anything else, so a value already delivered is not started again. The caller
    // has to begin each column of each row with a fresh piece.
    if (piece.finished) return SQL_NO_DATA;
    if (value.kind == Kind::Null) {
        // Not marked as finished, so the call can be repeated with an indicator.
        if (target.indicator == nullptr) return Refuse(handle, DiagCode::IndicatorRequired);
        *target.indicator = SQL_NULL_DATA;
        piece.finished = true;
        return SQL_SUCCESS;
    }
    if (!IsPiecewise(target.cType)) return ConvertFixedValue(handle, value, target, piece);
    std::string form;
    // The form has to come out the same on every call, because piece.offset points into it.
    if (target.cType != SQL_C_BINARY) form = CanonicalText(value);
    else if (!BinaryForm(value, form)) return Refuse(handle, DiagCode::RestrictedDataType);
    return CopyPiece(handle, form, target, piece);
}

SQLRETURN Refuse(OdbcObject& handle, DiagCode code) {
    handle.Post(code);
    return SQL_ERROR;
}

}  // namespace veldor::odbc
