// Hand-made data files: header, definitions and records put together byte by
// byte from the file layout, without the engine's writer, so that tests can
// feed the engine and the tool exactly the damage they mean.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace veldor::test {

using FixtureBytes = std::vector<std::uint8_t>;

inline void PutLe(FixtureBytes& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

struct FixtureField {
    std::string name;
    std::uint8_t type;
    std::uint8_t size = 0;
    std::uint8_t subtype = 0;
    std::uint8_t decimals = 0;
    std::uint8_t storage = 0;  // bytes of the value (byte 88)
    std::uint16_t offset = 0;  // slot offset (bytes 90-91)
};

// A plain (not encrypted) version-4 table. Records are given whole.
struct TableFixture {
    std::vector<FixtureField> fields;
    std::uint16_t recordSize = 0;
    std::vector<FixtureBytes> records;
    std::int32_t firstFree = 0;
    std::int32_t lastRecordId = 0;

    static constexpr std::size_t kHeader = 127;
    static constexpr std::size_t kDefinition = 768;

    std::size_t FieldArea() const { return kHeader + kDefinition * fields.size(); }
    std::size_t DefinitionAt(std::size_t index) const { return kHeader + kDefinition * index; }
    std::size_t RecordAt(std::size_t number) const {
        return FieldArea() + recordSize * (number - 1);
    }

    FixtureBytes Header() const {
        FixtureBytes h(kHeader, 0);
        PutLe(h, 0, 1, 4);                                    // update stamp
        PutLe(h, 4, 512, 4);                                  // BLOB block size
        h[8] = 4;                                             // version
        PutLe(h, 9, static_cast<std::uint32_t>(firstFree), 4);
        PutLe(h, 13, records.size() + 1, 4);                  // next record
        PutLe(h, 17, static_cast<std::uint32_t>(lastRecordId), 4);
        PutLe(h, 21, recordSize, 2);
        PutLe(h, 23, fields.size(), 2);
        PutLe(h, 116, 20600, 8);                              // engine build
        return h;
    }

    FixtureBytes Definition(std::size_t index) const {
        const FixtureField& f = fields[index];
        FixtureBytes d(kDefinition, 0);
        PutLe(d, 0, index + 1, 2);
        d[2] = static_cast<std::uint8_t>(f.name.size());
        std::memcpy(&d[3], f.name.data(), f.name.size());
        d[84] = f.type;
        d[85] = f.subtype;
        d[86] = f.size;
        d[87] = f.decimals;
        d[88] = f.storage;
        d[89] = f.decimals;
        PutLe(d, 90, f.offset, 2);
        return d;
    }

    FixtureBytes Bytes() const {
        FixtureBytes all = Header();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const FixtureBytes d = Definition(i);
            all.insert(all.end(), d.begin(), d.end());
        }
        for (const FixtureBytes& r : records) {
            FixtureBytes record = r;
            record.resize(recordSize, 0);
            all.insert(all.end(), record.begin(), record.end());
        }
        return all;
    }
};

// A record image: deleted flag, number (or chain link), record ID.
inline FixtureBytes FixtureRecord(bool deleted, std::int32_t numberOrLink, std::int32_t id) {
    FixtureBytes r(9, 0);
    r[0] = deleted ? 1 : 0;
    PutLe(r, 1, static_cast<std::uint32_t>(numberOrLink), 4);
    PutLe(r, 5, static_cast<std::uint32_t>(id), 4);
    return r;
}

inline void WriteFixture(const std::filesystem::path& path, const FixtureBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// ID (auto-increment, at the record ID), Name (string 10: storage 11, slot
// at 9) and Count (integer: storage 4, slot at 21); records of 26 bytes.
// Record n holds name "Rn" and count n * 100.
inline TableFixture SmallTable(int recordCount) {
    TableFixture t;
    t.fields = {{"ID", 6, 0, 29, 0, 4, 5}, {"Name", 1, 10, 0, 0, 11, 9}, {"Count", 6, 0, 0, 0, 4, 21}};
    t.recordSize = 26;
    for (int n = 1; n <= recordCount; ++n) {
        FixtureBytes r = FixtureRecord(false, n, n);
        r.resize(26, 0);
        r[9] = 1;
        r[10] = 'R';
        r[11] = static_cast<std::uint8_t>('0' + n % 10);
        r[21] = 1;
        PutLe(r, 22, static_cast<std::uint32_t>(n * 100), 4);
        t.records.push_back(r);
    }
    t.lastRecordId = recordCount;
    return t;
}

}  // namespace veldor::test
