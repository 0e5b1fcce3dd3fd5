// The 127-byte header at the start of a table's data file, held as its disk
// image with accessors at named offsets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veldor::engine {

// The last named field starts at 116 and takes 8 bytes, so it ends at 123; the final three bytes
// have no named offset.
constexpr std::size_t kDataHeaderSize = 127;
constexpr std::uint8_t kDataFileVersion = 4;
constexpr std::int64_t kEngineBuild = 20600;
// The password has 16 bytes, from 87 up to the language id at 103: one more than the longest
// password.
constexpr std::size_t kMaxTablePasswordLength = 15;
// Last-updated stamps are stored as date-times minus this many days.
constexpr double kLastUpdatedBias = 693594.0;

// Byte offsets inside the header.
namespace dho {
// Fields follow each other without padding, so many multi-byte values start at odd offsets, such
// as 9 and 13. That is why they go through byte-wise helpers and not through a struct laid over
// the image. Moving an offset changes the file format.
constexpr std::size_t kUpdateStamp = 0;
// Four bytes are reserved here, up to the version at 8, although the getter uses only two.
constexpr std::size_t kBlobBlockSize = 4;
constexpr std::size_t kVersion = 8;
constexpr std::size_t kFirstFreeRecord = 9;
constexpr std::size_t kNextRecord = 13;
constexpr std::size_t kLastRecordId = 17;
constexpr std::size_t kRecordSize = 21;
constexpr std::size_t kFieldCount = 23;
constexpr std::size_t kBlobFieldCount = 25;
constexpr std::size_t kLastUpdated = 27;
// Takes 51 bytes, up to the encrypted flag at 86: the 50 of its capacity and one more.
constexpr std::size_t kDescription = 35;
constexpr std::size_t kEncrypted = 86;
constexpr std::size_t kPassword = 87;
constexpr std::size_t kLanguageId = 103;
constexpr std::size_t kSortId = 105;
constexpr std::size_t kUserMajorVersion = 107;
constexpr std::size_t kUserMinorVersion = 109;
constexpr std::size_t kHeaderChanged = 111;
constexpr std::size_t kLastBlobSignature = 112;
constexpr std::size_t kEngineBuild = 116;
}  // namespace dho

class TDataHeader {
public:
    // std::array leaves its bytes uninitialized by default, so they are zeroed here.
    TDataHeader() { bytes_.fill(0); }

    // Gives access to the whole image; writes through this pointer bypass the setters and their
    // conversions.
    std::uint8_t* Bytes() { return bytes_.data(); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }
    void Clear() { bytes_.fill(0); }

    std::int32_t GetUpdateStamp() const;
    void SetUpdateStamp(std::int32_t stamp);
    // Only the low 16 bits count; 0 means 512.
    std::uint16_t GetBlobBlockSize() const;
    void SetBlobBlockSize(std::uint32_t size);
    std::uint8_t GetVersion() const { return bytes_[dho::kVersion]; }
    void SetVersion(std::uint8_t version) { bytes_[dho::kVersion] = version; }
    std::int32_t GetFirstFreeRecord() const;
    void SetFirstFreeRecord(std::int32_t record);
    std::int32_t GetNextRecord() const;
    void SetNextRecord(std::int32_t record);
    std::int32_t GetLastRecordId() const;
    void SetLastRecordId(std::int32_t id);
    std::uint16_t GetRecordSize() const;
    void SetRecordSize(std::uint16_t size);
    std::uint16_t GetFieldCount() const;
    void SetFieldCount(std::uint16_t count);
    std::uint16_t GetBlobFieldCount() const;
    void SetBlobFieldCount(std::uint16_t count);
    // As a date-time: days since 1899-12-30 with the time as fraction.
    double GetLastUpdated() const;
    void SetLastUpdated(double dateTime);
    // Raw stored bytes; scrambled in encrypted tables.
    std::string GetRawDescription() const;
    void SetRawDescription(const std::string& text);
    std::string GetRawPassword() const;
    void SetRawPassword(const std::string& text);
    // Only the exact value 1 counts as encrypted, whereas the header-changed flag below accepts
    // any nonzero byte.
    bool GetEncrypted() const { return bytes_[dho::kEncrypted] == 1; }
    void SetEncrypted(bool encrypted) { bytes_[dho::kEncrypted] = encrypted ? 1 : 0; }
    std::int16_t GetLanguageId() const;
    void SetLanguageId(std::int16_t id);
    std::uint16_t GetSortId() const;
    void SetSortId(std::uint16_t id);
    std::uint16_t GetUserMajorVersion() const;
    void SetUserMajorVersion(std::uint16_t version);
    std::uint16_t GetUserMinorVersion() const;
    void SetUserMinorVersion(std::uint16_t version);
    bool GetHeaderChanged() const { return bytes_[dho::kHeaderChanged] != 0; }
    void SetHeaderChanged(bool changed) { bytes_[dho::kHeaderChanged] = changed ? 1 : 0; }
    std::int32_t GetLastBlobSignature() const;
    void SetLastBlobSignature(std::int32_t signature);
    std::int64_t GetEngineBuild() const;
    void SetEngineBuild(std::int64_t build);

private:
    // The image is held by value, so copying a header yields an independent snapshot.
    std::array<std::uint8_t, kDataHeaderSize> bytes_;
};

}  // namespace veldor::engine
