/*
 * Builds the campaigns' table definition, makes record contents from a seed number, and judges
 * whether a stored table is sound. A checker can take the seed from a stored record with SeedOf,
 * rebuild its fields with RecordOf and its BLOB values with ValuesOf, and compare. CheckSound
 * verifies under an exclusive cursor first, then reopens the table normally and holds the record
 * count, the index file's count and a walk of each index against a physical scan by LiveRecords.
 * Seeds must not be negative, because their remainders pick array entries.
 */
#include "tests/campaigns/campaign_table.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"

#include <cstdlib>
#include <cstring>

namespace veldor::campaign {

using namespace veldor::engine;

namespace {

TFieldDefinition Field(const std::string& name, std::uint8_t type, std::uint8_t size = 0,
                       std::uint8_t subtype = 0, std::uint8_t decimals = 0) {
    TFieldDefinition field;
    field.SetName(name);
    field.SetType(type);
    field.SetSize(size);
    field.SetSubtype(subtype);
    field.SetDecimals(decimals);
    return field;
}

// One descending flag serves every field of the index, so ByCountPrice runs both Count and Price
// downwards.
TIndexDefinition Index(const std::string& name, std::vector<std::uint16_t> fields, bool unique,
                       bool descending = false, bool caseInsensitive = false) {
    TIndexDefinition index;
    index.SetName(name);
    index.SetFieldCount(static_cast<std::uint8_t>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        index.SetField(i, fields[i]);
        index.SetFieldDescending(i, descending);
    }
    index.SetUnique(unique);
    index.SetCaseInsensitive(caseInsensitive);
    return index;
}

// Sizes that take no block, one block, and several.
std::string Text(std::int32_t seed, std::size_t length, char base) {
    std::string text(length, base);
    // The seed sets the starting letter and the alphabet then repeats: seed 3 with base 'a' starts
    // at 21, giving v, w, x, y, z, a.
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(base + static_cast<char>((seed * 7 + static_cast<std::int32_t>(i)) % 26));
    return text;
}

}  // namespace

TTableDefinition CampaignTable() {
    TTableDefinition definition;
    // The order here must match the field number constants: kID = 1 is the first entry and kData =
    // 15 the last, so a field inserted in the middle means renumbering those after it.
    definition.data.fields = {
        Field("ID", fldInteger, 0, fsbAutoInc), Field("Name", fldString, 20),
        Field("Born", fldDate),                 Field("Notes", fldBlob, 0, fsbMemo),
        Field("Flag", fldBoolean),              Field("Small", fldSmallInt),
        Field("Count", fldInteger),             Field("Price", fldFloat),
        Field("Amount", fldBCD, 0, 0, 2),       Field("Raw", fldBytes, 3),
        Field("At", fldTime),                   Field("Stamp", fldTimeStamp),
        Field("Qty", fldWord),                  Field("Big", fldUnsignedInteger),
        Field("Data", fldBlob, 0, fsbBinary)};
    LayOutFields(definition.data.fields);
    definition.data.blobBlockSize = 512;
    definition.indexes = {Index("", {kID}, true), Index("ByName", {kName}, true, false, true),
                          Index("ByCount", {kCount}, false),
                          Index("ByCountPrice", {kCount, kPrice}, false, true)};
    return definition;
}

TCampaignValues ValuesOf(std::int32_t seed) {
    // The notes length changes with each seed and the data length with every fifth, so 25
    // consecutive seeds meet every pair of lengths. Seed 7 gets 494 bytes of notes and 10 of data;
    // seed 0 gets two empty values.
    static const std::size_t kLengths[] = {0, 10, 494, 495, 1300};
    TCampaignValues values;
    values.name = "Name" + std::to_string(seed);
    values.notes = Text(seed, kLengths[seed % 5], 'a');
    values.data = Text(seed, kLengths[(seed / 5) % 5], 'A');
    return values;
}

void AppendSeed(TDataCursor& cursor, std::int32_t seed) {
    std::vector<std::uint8_t> record = RecordOf(cursor, seed);
    const TCampaignValues values = ValuesOf(seed);
    const std::pair<std::uint16_t, const std::string*> blobs[] = {{kNotes, &values.notes},
                                                                  {kData, &values.data}};
    // The BLOBs are put through the record buffer before AppendRecord is given that buffer; an
    // empty value leaves its slot as InitRecord set it.
    for (const auto& [field, value] : blobs) {
        if (value->empty()) continue;
        Check(cursor.OpenBlob(field, record.data(), false, bomReadWrite));
        Check(cursor.PutBlob(field, record.data(), false, static_cast<std::int32_t>(value->size()),
                             value->data(), 0));
    }
    cursor.AppendRecord(record.data(), false);
    // Not reached when a call above throws; the caller must then free the BLOBs itself, as the
    // crash campaign's writer does.
    cursor.FreeAllBlobs();
}

std::vector<std::uint8_t> RecordOf(TDataCursor& cursor, std::int32_t seed) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
    cursor.InitRecord(record.data());
    const TCampaignValues values = ValuesOf(seed);
    cursor.PutField(kName, record.data(), false, values.name.c_str());
    const std::int32_t born = 700000 + seed;
    cursor.PutField(kBorn, record.data(), false, &born);
    const std::uint16_t flag = static_cast<std::uint16_t>(seed % 2);
    cursor.PutField(kFlag, record.data(), false, &flag);
    // Runs from -150 to 149, so negative values are stored too: seed 100000 gives 100 - 150 = -50.
    const std::int16_t small = static_cast<std::int16_t>(seed % 300 - 150);
    cursor.PutField(kSmall, record.data(), false, &small);
    // Just 13 values, so ByCount gets many duplicate keys: seeds 1 and 14 both give 1, and
    // ByCountPrice tells them apart by Price.
    const std::int32_t count = seed % 13;
    cursor.PutField(kCount, record.data(), false, &count);
    const double price = seed * 1.25;
    cursor.PutField(kPrice, record.data(), false, &price);
    const std::uint8_t raw[3] = {static_cast<std::uint8_t>(seed), 1, 2};
    cursor.PutField(kRaw, record.data(), false, raw);
    const std::int32_t at = seed * 1000 % 86400000;
    cursor.PutField(kAt, record.data(), false, &at);
    // Keeps the low 16 bits: seed 70000 stores 4464.
    const std::uint16_t qty = static_cast<std::uint16_t>(seed);
    cursor.PutField(kQty, record.data(), false, &qty);
    // Unsigned multiplication wraps by rule, so a large seed rebuilds the same value each time:
    // seed 100000 gives 10000000000 modulo 2^32, which is 1410065408.
    const std::uint32_t big = static_cast<std::uint32_t>(seed) * 100000u;
    cursor.PutField(kBig, record.data(), false, &big);
    return record;
}

std::int32_t SeedOf(const TDataCursor& cursor, const std::uint8_t* record) {
    bool blank = true;
    char name[32] = {};
    cursor.GetField(kName, record, blank, name);
    // "Name42" gives 42, while a blank name or another prefix gives -1.
    return blank || std::strncmp(name, "Name", 4) != 0 ? -1 : std::atoi(name + 4);
}

std::vector<std::uint8_t> Comparable(const TDataCursor& cursor, const std::uint8_t* record) {
    std::vector<std::uint8_t> bytes(record + rco::kFirstField, record + cursor.GetRecordSize());
    for (const std::uint16_t field : {kNotes, kData}) {
        // The copy starts at kFirstField but field offsets count from the start of the record, so
        // the difference is taken off.
        const std::size_t offset = cursor.GetFieldDefinition(field).GetOffset() - rco::kFirstField;
        std::memset(bytes.data() + offset, 0, 9);
    }
    return bytes;
}

std::string ReadBlob(TDataCursor& cursor, std::uint8_t* record, std::uint16_t field) {
    Check(cursor.OpenBlob(field, record, false, bomRead));
    std::int32_t size = 0;
    Check(cursor.GetBlobSize(field, record, false, size));
    std::string value(static_cast<std::size_t>(size), '\0');
    std::int32_t read = 0;
    // An empty BLOB has nothing to fetch, and value is already the empty string to return.
    if (size > 0) Check(cursor.GetBlob(field, record, false, read, size, value.data(), 0));
    Check(cursor.FreeBlob(field, record, false));
    return value;
}

std::vector<std::vector<std::uint8_t>> LiveRecords(TDataCursor& cursor) {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    // Walking without an index finds records whose index keys are missing, which makes the result
    // a reference for checking the indexes. The cursor stays in this mode afterwards.
    cursor.SetIndexPos(kNoIndex);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) records.push_back(record);
    return records;
}

namespace {

std::string CheckIndexes(TDataCursor& cursor, std::size_t live) {
    TIndexFile& index = cursor.GetTable()->IndexFile();
    std::vector<std::uint8_t> positions;
    if (!index.GetNoPrimaryIndex()) positions.push_back(0);
    for (std::uint8_t slot = 1; slot <= index.GetIndexCount(); ++slot) positions.push_back(slot);
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    for (const std::uint8_t position : positions) {
        cursor.SetIndexPos(position);
        cursor.SetToBegin();
        std::size_t seen = 0;
        while (cursor.GetNextRecord(record.data()) == 0) {
            // Stops at the first record beyond the expected number, so a damaged index that loops
            // back on itself cannot keep the walk going forever. With 5 live records, the sixth
            // ends it.
            if (++seen > live) return "index " + std::to_string(position) + " holds too many";
        }
        if (seen != live)
            return "index " + std::to_string(position) + " holds " + std::to_string(seen) +
                   " of " + std::to_string(live);
    }
    return {};
}

}  // namespace

std::string CheckSound(TDataDirectory& directory, const std::string& table) {
    std::vector<std::string> lines;
    {
        // The inner block ends this cursor's life before the normal open below, which must not
        // meet an exclusive open of the same table.
        TDataCursor verify(&directory);
        verify.SetTableName(table);
        verify.SetExclusive(true);
        verify.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        });
        verify.RepairTable(true, false);
    }
    // A clean verification logs exactly two lines; when there are more, the second is the one
    // quoted.
    if (lines.size() != 2) return "verification found: " + lines.at(1);
    TDataCursor cursor(&directory);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    const std::size_t live = LiveRecords(cursor).size();
    if (static_cast<std::size_t>(cursor.GetRecordCount()) != live) return "record count wrong";
    // A kill between a delete's data and index writes leaves the index with
    // the deleted record's keys, which a walk in index order passes over.
    if (static_cast<std::size_t>(cursor.GetTable()->IndexFile().GetActualRecordCount()) != live)
        return "the index counts another number of records";
    // LiveRecords left the cursor without an index, which does no harm here because CheckIndexes
    // selects each index and rewinds before walking it.
    return CheckIndexes(cursor, live);
}

}  // namespace veldor::campaign
