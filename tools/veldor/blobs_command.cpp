// veldor blobs: the block chains of every BLOB value of a table and the free
// chain of its BLOB file. Every pointer is checked before it is followed and
// every walk remembers the blocks it passed, so damaged chains are reported
// and never followed round in a loop.
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/json_writer.h"
#include "tools/veldor/table_reader.h"

#include <iostream>
#include <set>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// One block passed by a walk, copied out so that it outlives the block's hold.
struct ChainBlock {
    std::int32_t offset = 0;
    std::int32_t length = 0;  // data length
};

// What one walk found. When damage is set, blocks still lists the blocks accepted before the
// fault, and length stays 0 if not even the first was accepted.
struct ChainReport {
    std::int32_t record = 0;
    std::string field;
    std::int32_t signature = 0;
    std::int32_t length = 0;  // BLOB length of the first block
    std::vector<ChainBlock> blocks;
    std::string damage;  // empty when the chain is sound
};

std::string Text(std::int64_t value) {
    return std::to_string(value);
}

// Follows next pointers from `first`; `signature` 0 accepts any block (free chain).
void WalkChain(TBlobFile& blobs, std::int32_t first, std::int32_t signature,
               ChainReport& report) {
    // Example: a chain 1024, 2048 and back to 1024 lists both blocks, then fails the second insert
    // of 1024 and reports "pointer back to block 1024 after block 2048".
    std::set<std::int32_t> visited;
    std::int32_t offset = first;
    std::int32_t previous = 0;
    while (offset != 0) {
        // Offset 0 ends a chain and is never a block, so previous == 0 can stand for "no block
        // passed yet".
        const std::string after = previous == 0 ? "" : " after block " + Text(previous);
        // Must come before the fetch, since the offset comes from the file and may point anywhere.
        if (!blobs.IsValidBlockOffset(offset)) {
            report.damage = "invalid block pointer " + Text(offset) + after;
            return;
        }
        if (!visited.insert(offset).second) {
            report.damage = "pointer back to block " + Text(offset) + after;
            return;
        }
        // Local to one pass, so the next offset is read from the block before the hold ends.
        TBlockHold block(blobs);
        block.Fetch(nullptr, offset);
        // A block with another signature belongs to some other value; it is refused before it is
        // added to the list or its next pointer is used.
        if (signature != 0 && block->GetBlobSignature() != signature) {
            report.damage = "block " + Text(offset) + " has signature " +
                            Text(block->GetBlobSignature()) + ", expected " + Text(signature);
            return;
        }
        // Only the first block's BLOB length counts; it is compared with the sum of the block
        // lengths once the chain has ended.
        if (previous == 0) report.length = block->GetBlobLength();
        report.blocks.push_back({offset, block->GetBlockLength()});
        previous = offset;
        offset = block->GetNextBlockOffset();
    }
    // The free chain has no value behind it, so there is no total length to check.
    if (signature == 0) return;
    // Summed in 64 bits, as damaged 32-bit block lengths could overflow a 32-bit total.
    std::int64_t total = 0;
    for (const ChainBlock& b : report.blocks) total += b.length;
    if (total != report.length)
        report.damage = "blocks hold " + Text(total) + " bytes, length is " + Text(report.length);
}

// Gives one report per stored BLOB value, in record order and then field order. A damaged chain is
// recorded like any other and does not stop the scan.
std::vector<ChainReport> ValueChains(TableReader& reader, TBlobFile& blobs) {
    std::vector<ChainReport> reports;
    TDataFile& file = reader.File();
    reader.ForEachRecord([&](std::int32_t number, const std::uint8_t* record) {
        for (std::uint16_t i = 1; i <= file.GetFieldCount(); ++i) {
            const TFieldDefinition& field = file.GetFieldDefinitionByPos(i);
            const std::uint8_t* slot = record + field.GetOffset();
            // The slot has the layout ReadBlobValue uses: flag, first block offset at 1, signature
            // at 5. Fields without a value or without blocks get no report.
            if (field.GetType() != fldBlob || slot[0] == 0 || le::GetI32(slot, 1) == 0) continue;
            ChainReport report;
            report.record = number;
            report.field = AnsiToUtf8(field.GetName());
            report.signature = le::GetI32(slot, 5);
            WalkChain(blobs, le::GetI32(slot, 1), report.signature, report);
            reports.push_back(std::move(report));
        }
    });
    return reports;
}

// Ends the line that the caller began, so a value and the free chain share one form, such as "
// blocks 1024(500) 2048(20)", with any damage appended.
void PrintBlocksText(const ChainReport& report) {
    std::cout << " blocks";
    for (const ChainBlock& block : report.blocks)
        std::cout << ' ' << block.offset << '(' << block.length << ')';
    if (!report.damage.empty()) std::cout << "; damaged: " << report.damage;
    std::cout << "\n";
}

void PrintText(TBlobFile& blobs, const std::vector<ChainReport>& values, const ChainReport& free) {
    std::cout << "blockSize: " << blobs.GetBlockSize() << "\nfileSize: " << blobs.GetFileSize()
              << "\n";
    for (const ChainReport& report : values) {
        std::cout << "record " << report.record << ' ' << report.field << ": signature "
                  << report.signature << ", length " << report.length << ",";
        PrintBlocksText(report);
    }
    std::cout << "free:";
    PrintBlocksText(free);
}

// Writes into an object the caller has already opened and must close.
void WriteJsonChain(JsonWriter& json, const ChainReport& report) {
    json.Key("blocks");
    json.BeginArray();
    for (const ChainBlock& block : report.blocks) {
        json.BeginObject();
        json.Key("offset"), json.Integer(block.offset);
        json.Key("length"), json.Integer(block.length);
        json.EndObject();
    }
    json.EndArray();
    json.Key("damage");
    // The key is present for sound chains too, with null as its value, so readers need not test
    // for it.
    report.damage.empty() ? json.Null() : json.String(report.damage);
}

// The free chain carries only blocks and damage; record, field, signature and length have no
// meaning for it.
void PrintJson(TBlobFile& blobs, const std::vector<ChainReport>& values, const ChainReport& free) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("blockSize"), json.Integer(blobs.GetBlockSize());
    json.Key("fileSize"), json.Integer(blobs.GetFileSize());
    json.Key("values");
    json.BeginArray();
    for (const ChainReport& report : values) {
        json.BeginObject();
        json.Key("record"), json.Integer(report.record);
        json.Key("field"), json.String(report.field);
        json.Key("signature"), json.Integer(report.signature);
        json.Key("length"), json.Integer(report.length);
        WriteJsonChain(json, report);
        json.EndObject();
    }
    json.EndArray();
    json.Key("free");
    json.BeginObject();
    WriteJsonChain(json, free);
    json.EndObject();
    json.EndObject();
    std::cout << "\n";
}

}  // namespace

// Expects the table's name in arguments[0]; the caller must have made sure there is one. Returns 1
// for a table without BLOB fields, but 0 when chains are damaged, as damage is part of the report.
int RunBlobs(const CommandOptions& options) {
    TableReader reader(options.arguments[0]);
    TBlobFile* blobs = reader.Blobs();
    if (blobs == nullptr) {
        std::cerr << "veldor blobs: the table has no BLOB fields\n";
        return 1;
    }
    // Both walks finish before anything is printed, so an exception during them leaves no
    // half-written listing or JSON.
    const std::vector<ChainReport> values = ValueChains(reader, *blobs);
    ChainReport free;
    WalkChain(*blobs, blobs->GetHeader().GetFirstFreeBlock(), 0, free);
    options.json ? PrintJson(*blobs, values, free) : PrintText(*blobs, values, free);
    return 0;
}

}  // namespace veldor::tools
