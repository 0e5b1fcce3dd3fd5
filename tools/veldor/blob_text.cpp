/*
 * Turns stored BLOB values into something a listing can print. ReadBlobValue follows a record's
 * slot into the BLOB file and reports a read failure inside its result instead of throwing, so one
 * damaged value need not end a listing.
 */
#include "tools/veldor/blob_text.h"

#include "engine/storage/blob_buffer.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "platform/data/database_error.h"

namespace veldor::tools {

using namespace veldor::engine;

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

BlobValue ReadBlobValue(TableReader& reader, std::int32_t recordNumber, const std::uint8_t* slot) {
    BlobValue value;
    // After the flag byte the slot holds the first block's offset in bytes 1-4 and the signature
    // in bytes 5-8. Offset 0 means no blocks and gives an empty value with ok still true.
    const std::int32_t first = le::GetI32(slot, 1);
    const std::int32_t signature = le::GetI32(slot, 5);
    if (first == 0) return value;
    try {
        TBlobFile* blobs = reader.Blobs();
        if (blobs == nullptr) return value;
        TBlobBuffer buffer(*blobs, nullptr, recordNumber, first, signature);
        buffer.Read();
        value.bytes.assign(reinterpret_cast<const char*>(buffer.GetBuffer()),
                           static_cast<std::size_t>(buffer.GetSize()));
    } catch (const platform::EDatabaseError& error) {
        value.ok = false;
        value.error = error.what();
    }
    return value;
}

bool IsTextBlob(const TFieldDefinition& field) {
    return field.GetSubtype() == fsbMemo || field.GetSubtype() == fsbFormattedMemo;
}

// Each three bytes become four digits, and a short last group is padded: the single byte 'A'
// (0x41) gives digits 16 and 16, hence "QQ==".
std::string Base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += kBase64Digits[(group >> 18) & 63];
        out += kBase64Digits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64Digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64Digits[group & 63] : '=';
    }
    return out;
}

}  // namespace veldor::tools
