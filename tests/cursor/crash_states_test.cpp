// Every state a writer killed in the middle of a record change can leave on
// disk: the writes of one append or delete are recorded in order, each
// prefix of them is laid over a copy of the files as they were before the
// change, and the copy is repaired. Each record must then be one that was
// stored, BLOB included, and the repaired table must take new records.
#include "tests/cursor/record_changes_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace veldor::test {
namespace {

namespace fs = std::filesystem;
using engine::TDataCursor;

const char* const kExtensions[] = {".DAT", ".IDX", ".BLB"};

struct Stored {
    std::int32_t count = 0;
    std::string notes;
};

// One write as the file saw it; a count of 0 cuts the file.
struct Write {
    std::size_t file = 0;
    std::int64_t position = 0;
    std::string bytes;
    bool cut = false;
};

class CrashStatesTest : public RecordChangeTest {
protected:
    std::map<std::string, Stored> stored;
    int states_ = 0;

    void Add(TDataCursor& cursor, const std::string& name, std::int32_t count,
             std::size_t notes) {
        std::string text(notes, '\0');
        for (std::size_t i = 0; i < notes; ++i)
            text[i] = static_cast<char>('a' + (i * 7 + name.size() * 3 + name[0]) % 26);
        Append(cursor, name, count, text);
        stored[name] = {count, text};
    }

    void Remove(TDataCursor& cursor, const std::string& name) {
        cursor.SetIndexName("ByName");
        std::vector<std::uint8_t> search = Record(cursor, name, 0);
        std::vector<std::uint8_t> record(cursor.GetRecordSize());
        ASSERT_TRUE(cursor.Find(false, search.data(), 1, false, 0, record.data()));
        cursor.GetCurrentRecord(record.data(), false);
        cursor.DeleteRecord(record.data(), false);
        cursor.SetIndexPos(engine::kNoIndex);
    }

    // The three files, and the writes `change` makes to them in order.
    std::vector<Write> RecordWrites(const std::function<void(TDataCursor&)>& change) {
        auto cursor = Open();
        std::vector<Write> writes;
        engine::TDataTable& table = *cursor->GetTable();
        engine::TFileHandler* files[] = {&table.DataFile(), &table.IndexFile(), table.BlobFile()};
        for (std::size_t f = 0; f < 3; ++f) {
            files[f]->SetWriteObserver([&writes, f](std::int64_t position, const void* bytes,
                                                    std::int32_t count) {
                const char* begin = static_cast<const char*>(bytes);
                writes.push_back({f, position, count > 0 ? std::string(begin, begin + count) : "",
                                  count == 0});
            });
        }
        change(*cursor);
        for (engine::TFileHandler* file : files) file->SetWriteObserver(nullptr);
        return writes;
    }

    // A copy of the files in `before` with the first `count` writes made.
    fs::path Replay(const std::vector<std::string>& before, const std::vector<Write>& writes,
                    std::size_t count, const std::string& name) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        for (std::size_t f = 0; f < 3; ++f) {
            std::ofstream(folder / (std::string("PEOPLE") + kExtensions[f]), std::ios::binary)
                << before[f];
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Write& write = writes[i];
            const fs::path path = folder / (std::string("PEOPLE") + kExtensions[write.file]);
            if (write.cut) {
                fs::resize_file(path, static_cast<std::uintmax_t>(write.position));
                continue;
            }
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(write.position);
            file.write(write.bytes.data(), static_cast<std::streamsize>(write.bytes.size()));
        }
        return folder;
    }

    // Repairs the copy in `folder` and checks every record in it against
    // what was stored; `inFlight` may be there or not.
    void ExpectSound(const fs::path& folder, const std::string& inFlight) {
        engine::TDataDirectory* copy =
            Session().OpenDataDirectory(folder.string(), folder.string());
        {
            TDataCursor repair(copy);
            repair.SetTableName("PEOPLE");
            repair.SetExclusive(true);
            repair.RepairTable(false, false);
        }
        {
            TDataCursor cursor(copy);
            cursor.SetTableName("PEOPLE");
            cursor.OpenCursor();
            std::map<std::string, Stored> found;
            std::vector<std::uint8_t> record(cursor.GetRecordSize());
            cursor.SetIndexPos(engine::kNoIndex);
            cursor.SetToBegin();
            while (cursor.GetNextRecord(record.data()) == 0) {
                char name[16] = {};
                bool blank = true;
                cursor.GetField(kName, record.data(), blank, name);
                ASSERT_EQ(cursor.OpenBlob(kNotes, record.data(), false, engine::bomRead), 0);
                std::int32_t size = 0;
                ASSERT_EQ(cursor.GetBlobSize(kNotes, record.data(), false, size), 0);
                std::string notes(static_cast<std::size_t>(size), '\0');
                std::int32_t read = 0;
                if (size > 0)
                    cursor.GetBlob(kNotes, record.data(), false, read, size, notes.data(), 0);
                cursor.FreeBlob(kNotes, record.data(), false);
                EXPECT_TRUE(found.insert({name, {IntField(cursor, record.data(), kCount), notes}})
                                .second)
                    << name << " twice";
            }
            for (const auto& [name, value] : stored) {
                const auto it = found.find(name);
                if (it == found.end()) {
                    EXPECT_EQ(name, inFlight) << "lost";
                    continue;
                }
                EXPECT_EQ(it->second.count, value.count) << name;
                EXPECT_TRUE(it->second.notes == value.notes)
                    << name << "'s notes: " << it->second.notes.size() << " bytes read of "
                    << value.notes.size();
                found.erase(it);
            }
            EXPECT_TRUE(found.empty()) << found.begin()->first << " was never stored";
            ExpectIndexesComplete(cursor);
            // The repaired table takes new records and their BLOBs.
            Append(cursor, "New", 1, std::string(1000, 'n'));
        }
        EXPECT_EQ(Session().CloseDataDirectory(copy), 0);
    }

    // Every prefix of the writes of `change`, repaired.
    void ExpectEveryStateSound(const std::function<void(TDataCursor&)>& change,
                               const std::string& inFlight) {
        std::vector<std::string> before;
        for (const char* extension : kExtensions) before.push_back(ReadFile(FilePath(extension)));
        const std::vector<Write> writes = RecordWrites(change);
        ASSERT_GT(writes.size(), 2u);
        for (std::size_t count = 0; count <= writes.size(); ++count) {
            SCOPED_TRACE("after " + std::to_string(count) + " of " +
                         std::to_string(writes.size()) + " writes");
            ExpectSound(Replay(before, writes, count, "state" + std::to_string(states_++)), inFlight);
        }
    }

    // Values over one, two and three blocks; deletes leave freed blocks in
    // the chain, so later values are spread over the file.
    void SetUpRecords() {
        auto cursor = Open();
        Add(*cursor, "A", 1, 1300);
        Add(*cursor, "B", 2, 700);
        Add(*cursor, "C", 3, 10);
        Add(*cursor, "D", 4, 1300);
        Add(*cursor, "E", 5, 0);
        Remove(*cursor, "B");
        stored.erase("B");
        Add(*cursor, "F", 6, 1300);
    }
};

TEST_F(CrashStatesTest, AnAppendReusingFreedBlocksLeavesOnlyWholeRecords) {
    SetUpRecords();
    {
        auto cursor = Open();
        Remove(*cursor, "D");
    }
    stored.erase("D");
    ExpectEveryStateSound(
        [&](TDataCursor& cursor) {
            Add(cursor, "G", 7, 2400);
        },
        "G");
}

TEST_F(CrashStatesTest, ADeleteLeavesTheRecordWholeOrGone) {
    SetUpRecords();
    // F's value lies in blocks B freed and one at the end; A's in the first three.
    for (const char* name : {"F", "A"}) {
        SCOPED_TRACE(name);
        ExpectEveryStateSound([&](TDataCursor& cursor) { Remove(cursor, name); }, name);
        stored.erase(name);
    }
}

}  // namespace
}  // namespace veldor::test
