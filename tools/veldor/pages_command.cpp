// veldor pages: the B-tree of each index, level by level: every page's
// offset, type, entry count, neighbour links and entries (keys in hex with
// their record number, or child page and lower key count).
#include "tools/veldor/commands.h"
#include "tools/veldor/field_text.h"
#include "tools/veldor/index_reader.h"
#include "tools/veldor/json_writer.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_walk.h"

#include <cstdio>
#include <iostream>

namespace veldor::tools {

using namespace veldor::engine;

namespace {

// The type is the position in the table, 0 for root up to 3 for root leaf. Anything from 4 up
// gives "unknown" instead of reading past the end.
const char* PageTypeName(std::uint8_t type) {
    static const char* const kNames[] = {"root", "inner", "leaf", "root leaf"};
    return type < std::size(kNames) ? kNames[type] : "unknown";
}

// Two digits a byte, high half first: 0x4F becomes "4F". Leading zeros stay, so keys of one size
// give text of one length.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The primary index has a reserved slot and gets a fixed name. For other slots the name comes from
// the index definition and is converted to UTF-8, which the JSON output needs.
std::string IndexName(IndexReader& reader, std::uint8_t slot) {
    return slot == kPrimaryIndexSlot ? std::string("Primary")
                                     : AnsiToUtf8(reader.File().GetIndexDefinition(slot).GetName());
}

// Writes one page as an object into the array the caller has open.
void WritePageJson(JsonWriter& json, std::size_t level, const TPage& page) {
    json.BeginObject();
    json.Key("level"), json.Integer(static_cast<long long>(level));
    json.Key("offset"), json.Integer(page.GetPageOffset());
    json.Key("type"), json.String(PageTypeName(page.GetPageType()));
    json.Key("count"), json.Integer(page.GetNumberOfKeyEntries());
    json.Key("left"), json.Integer(page.GetLeftPageOffset());
    json.Key("right"), json.Integer(page.GetRightPageOffset());
    json.Key("compressedSize"), json.Integer(page.GetCompressedSize());
    json.Key("entries");
    json.BeginArray();
    // Key entries are numbered from 1, so the count itself is the last valid number.
    for (std::uint16_t i = 1; i <= page.GetNumberOfKeyEntries(); ++i) {
        json.BeginObject();
        json.Key("key"), json.String(Hex(page.GetKey(i), page.GetKeySize()));
        // The same pointer field means a record number on a leaf and a child page offset
        // elsewhere, so the name it is printed under depends on the page.
        if (page.IsLeaf()) {
            json.Key("record"), json.Integer(page.GetPointer(i));
        } else {
            json.Key("child"), json.Integer(page.GetPointer(i));
            json.Key("lowerCount"), json.Integer(page.GetLowerKeyEntryCount(i));
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// The text counterpart of WritePageJson, with the signature of a page visitor so that it can be
// passed to WalkAll directly.
void PrintPageText(std::size_t level, const TPage& page) {
    std::printf("  level %zu page %d %s count %u left %d right %d", level, page.GetPageOffset(),
                PageTypeName(page.GetPageType()), page.GetNumberOfKeyEntries(),
                page.GetLeftPageOffset(), page.GetRightPageOffset());
    // The compressed size is mentioned only when it is not 0; the JSON form writes it in either
    // case.
    if (page.GetCompressedSize() != 0) std::printf(" compressed %u", page.GetCompressedSize());
    std::printf("\n");
    for (std::uint16_t i = 1; i <= page.GetNumberOfKeyEntries(); ++i) {
        const std::string key = Hex(page.GetKey(i), page.GetKeySize());
        if (page.IsLeaf())
            std::printf("    %s record %d\n", key.c_str(), page.GetPointer(i));
        else
            std::printf("    %s page %d lower %d\n", key.c_str(), page.GetPointer(i),
                        page.GetLowerKeyEntryCount(i));
    }
}

// Walks the pages of one index and calls `visit` with the level and the page. The cursor is built
// on `keys`, so `keys` is declared first and outlives it.
void WalkAll(IndexReader& reader, std::uint8_t slot, const TPageVisitor& visit) {
    const TIndexKeys keys = reader.Keys(slot);
    TIndexKeysCursor cursor(keys);
    WalkIndexPages(reader.File(), cursor, visit);
}

void PrintJson(IndexReader& reader, const std::string& path, const std::vector<std::uint8_t>& slots) {
    JsonWriter json(std::cout);
    json.BeginObject();
    json.Key("table"), json.String(path);
    json.Key("indexes");
    json.BeginArray();
    for (const std::uint8_t slot : slots) {
        json.BeginObject();
        json.Key("slot"), json.Integer(slot);
        json.Key("name"), json.String(IndexName(reader, slot));
        json.Key("root"), json.Integer(reader.File().GetRootPtr(slot));
        json.Key("pages");
        json.BeginArray();
        // The visitor writes into the "pages" array opened just above, so the pages are streamed
        // out in the order of the walk and not gathered first.
        WalkAll(reader, slot, [&](std::size_t level, const TPage& page) { WritePageJson(json, level, page); });
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::cout << "\n";
}

void PrintText(IndexReader& reader, const std::string& path, const std::vector<std::uint8_t>& slots) {
    std::printf("table: %s\n", path.c_str());
    for (const std::uint8_t slot : slots) {
        std::printf("index %s (slot %u) root %d\n", IndexName(reader, slot).c_str(), slot,
                    reader.File().GetRootPtr(slot));
        WalkAll(reader, slot, PrintPageText);
    }
    // This form writes through stdio, so the buffer is flushed here and a later write by another
    // route cannot overtake it.
    std::fflush(stdout);
}

}  // namespace

// Checks the whole choice of indexes before printing. The index reader is built on the table
// reader, so the table is declared first and destroyed last.
int RunPages(const CommandOptions& options) {
    TableReader table(options.arguments[0]);
    IndexReader reader(table);
    if (!reader.Exists()) RaiseError(ec::kInvalidPath, table.GetTableName());
    std::vector<std::uint8_t> slots = reader.SlotsInUse();
    if (!options.index.empty()) {
        const auto slot = reader.FindSlot(options.index);
        // An unknown index name is raised as an error with both the table and the name given, so a
        // typing mistake does not look like an empty index.
        if (!slot) RaiseError(ec::kInvalidIndexName, table.GetTableName(), "", options.index);
        // With one index chosen, the trial walk and the output both cover just that tree.
        slots = {*slot};
    }
    // A damaged page raises the engine's error before anything is printed,
    // so the output never shows half a tree.
    for (const std::uint8_t slot : slots) WalkAll(reader, slot, [](std::size_t, const TPage&) {});
    // Both printers walk the trees again, so every chosen index is walked twice in a successful
    // run.
    options.json ? PrintJson(reader, table.Path(), slots) : PrintText(reader, table.Path(), slots);
    return 0;
}

}  // namespace veldor::tools
