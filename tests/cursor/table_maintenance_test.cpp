// Table maintenance: validation, create, restructure, optimize, copy,
// index operations and the swap of rebuilt files.
#include "engine/cursor/table_replace.h"
#include "engine/storage/data_header.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_maintenance.h"
#include "engine/storage/little_endian.h"
#include "tests/cursor/indexed_table.h"
#include "tests/cursor/record_changes_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace veldor::test {
namespace {

using namespace veldor::engine;

// Runs table maintenance on real files and checks both the records and the bytes left behind. A
// test usually fills PEOPLE through a cursor that closes again, works on it through an exclusive
// cursor from Closed, and reads the outcome back with Rows or Files. RestructureTest adds a
// handler that logs reported losses and can stop the work, and ReplaceTest swaps plain files
// without a cursor. Errors are compared through CodeOf, which gives 0 when nothing is thrown and
// lets exceptions of other types through. Cursors must be released before a step that needs the
// table to itself, which is why many sit in their own block or are reset.
std::uint16_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EVELDOREngineError& error) {
        return error.Code();
    }
    return 0;
}

// A valid structure with a unique primary index on ID. Tests change it in one place, so the error
// they get belongs to that change.
TTableStructure SmallStructure() {
    TTableStructure structure;
    structure.fields = {MakeField("ID", fldInteger, 0, fsbAutoInc),
                        MakeField("Name", fldString, 10), MakeField("Count", fldInteger)};
    structure.indexes = {IndexOn("", 1, true)};
    return structure;
}

class MaintenanceTest : public RecordChangeTest {
protected:
    // Names the table and asks for exclusive use, but opens nothing. The caller either opens it or
    // runs an operation on the closed table.
    std::unique_ptr<TDataCursor> Closed(const std::string& name = "PEOPLE") {
        auto cursor = std::make_unique<TDataCursor>(directory);
        cursor->SetTableName(name);
        cursor->SetExclusive(true);
        return cursor;
    }

    // Five people: Ann 10, Bob 20, Cid 10, Dan 30, Eve 20 (the second Ann
    // and Bob names come later as duplicates where a test needs them).
    void Fill(const std::vector<std::pair<std::string, std::int32_t>>& rows) {
        // The cursor ends with this method, which frees the table for exclusive use. The memo text
        // is eight bytes for a three-letter name, a size that a later test checks.
        auto cursor = Open();
        for (const auto& [name, count] : rows) Append(*cursor, name, count, "memo " + name);
    }

    // Name/Count/ID of every live record in physical order.
    std::vector<std::string> Rows(const std::string& table = "PEOPLE") {
        auto cursor = std::make_unique<TDataCursor>(directory);
        cursor->SetTableName(table);
        cursor->OpenCursor();
        // Without an index the cursor follows the physical order of the records, so the rows also
        // show where a rebuild placed them.
        cursor->SetIndexPos(kNoIndex);
        std::vector<std::string> rows;
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == 0) {
            char name[16] = {};
            bool blank = true;
            cursor->GetField(2, record.data(), blank, name);
            rows.push_back(std::string(name) + "/" + std::to_string(IntField(*cursor, record.data(), 3)) +
                           "/" + std::to_string(TDataCursor::GetRecordID(record.data())));
        }
        return rows;
    }
};

TEST_F(MaintenanceTest, ValidationErrorsComeBeforeAnyFile) {
    struct Case {
        const char* what;
        std::function<void(TTableStructure&)> change;
        std::uint16_t code;
    };
    const std::vector<Case> cases = {
        {"same name ignoring case", [](auto& s) { s.fields[2].SetName("NAME"); }, ec::kInvalidFieldName},
        {"name starts with a digit", [](auto& s) { s.fields[1].SetName("1st"); }, ec::kInvalidFieldName},
        {"string of 251", [](auto& s) { s.fields[1].SetSize(251); }, ec::kInvalidFieldDefinition},
        {"type 0", [](auto& s) { s.fields[2].SetType(0); }, ec::kInvalidFieldDefinition},
        {"32 index definitions",
         [](auto& s) {
             // Adds 31 secondary definitions to the primary one, one more than the limit of 31.
             for (int i = 1; i < 32; ++i) s.indexes.push_back(IndexOn("I" + std::to_string(i), 3, false));
         },
         ec::kIndexLimits},
        {"key of 525 bytes",
         [](auto& s) {
             // A string takes its size plus a null flag and a terminator, so the key is 252 + 252
             // + 21 = 525 bytes.
             s.fields.push_back(MakeField("A", fldString, 250));
             s.fields.push_back(MakeField("B", fldString, 250));
             s.fields.push_back(MakeField("C", fldString, 19));
             TIndexDefinition index = IndexOn("Wide", 4, true);
             // IndexOn fills the first key field. The two further ones go to places 1 and 2,
             // counted from 0, and count once the field count is raised to 3.
             index.SetField(1, 5);
             index.SetField(2, 6);
             index.SetFieldCount(3);
             s.indexes.push_back(index);
         },
         ec::kInvalidKeySize},
        {"BLOB key field",
         [](auto& s) {
             s.fields.push_back(MakeField("Memo", fldBlob, 0, fsbMemo));
             s.indexes.push_back(IndexOn("ByMemo", 4, false));
         },
         ec::kInvalidIndexFieldType},
        {"secondary name starts with a digit",
         [](auto& s) { s.indexes.push_back(IndexOn("9x", 2, false)); }, ec::kInvalidIndexName},
        {"two secondary names alike",
         [](auto& s) {
             s.indexes.push_back(IndexOn("ByName", 2, false));
             s.indexes.push_back(IndexOn("byname", 3, false));
         },
         ec::kIndexExists},
        {"key field not in the table",
         [](auto& s) { s.indexes.push_back(IndexOn("Ghost", 9, false)); }, ec::kInvalidIndexField},
        {"encrypted without password", [](auto& s) { s.encrypted = true; }, ec::kInvalidPassword},
        {"BLOB block size 63", [](auto& s) { s.blobBlockSize = 63; }, ec::kBlobBlockSize},
        {"last record ID -2", [](auto& s) { s.lastRecordId = -2; }, ec::kFieldLimits},
    };
    // A case starts from a new structure, so changes do not add up. The missing data file shows
    // that the check came before anything was written.
    for (const Case& test : cases) {
        TTableStructure structure = SmallStructure();
        test.change(structure);
        auto cursor = Closed("NEWONE");
        EXPECT_EQ(CodeOf([&] { cursor->CreateTable(structure, false); }), test.code) << test.what;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "NEWONE.DAT")) << test.what;
    }
    // 31 definitions (the primary and 30 secondary) fill the index file.
    TTableStructure full = SmallStructure();
    for (int i = 1; i < 31; ++i) full.indexes.push_back(IndexOn("I" + std::to_string(i), 3, false));
    auto cursor = Closed("FULL");
    cursor->CreateTable(full, false);
    cursor->OpenCursor();
    // The count leaves out the primary index: 31 definitions give 30.
    EXPECT_EQ(cursor->GetTable()->IndexFile().GetIndexCount(), 30);
}

TEST_F(MaintenanceTest, CreateWritesTheHeaderAndRefusesAnExistingTable) {
    TTableStructure structure = SmallStructure();
    structure.description = "small";
    structure.userMajorVersion = 3;
    structure.lastRecordId = 41;
    auto cursor = Closed("SMALL");
    cursor->CreateTable(structure, false);
    const std::string bytes = ReadFile(dir.Path() / "SMALL.DAT");
    // The header is read straight from these bytes, so its full length has to be there first.
    ASSERT_GE(bytes.size(), kDataHeaderSize);
    const auto* header = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // ID sits on the record ID; Name (flag, 10 + terminator) from 9, Count (flag, 4) after it.
    EXPECT_EQ(le::GetU16(header, dho::kRecordSize), 9 + 12 + 5);
    EXPECT_EQ(le::GetU16(header, dho::kFieldCount), 3);
    EXPECT_EQ(le::GetI32(header, dho::kLastRecordId), 41);
    EXPECT_EQ(le::GetU16(header, dho::kUserMajorVersion), 3);
    // The second argument decides what happens to an existing table: false refuses it, true
    // replaces it.
    EXPECT_EQ(CodeOf([&] { cursor->CreateTable(structure, false); }), ec::kTableExists);
    EXPECT_EQ(CodeOf([&] { cursor->CreateTable(structure, true); }), 0);

    // This cursor does not ask for exclusive use, which creating a table requires.
    auto shared = std::make_unique<TDataCursor>(directory);
    shared->SetTableName("OTHER");
    EXPECT_EQ(CodeOf([&] { shared->CreateTable(structure, false); }), ec::kMustBeExclusive);
}

TEST_F(MaintenanceTest, HeaderOnlyRestructureKeepsTheFiles) {
    Fill({{"Ann", 10}, {"Bob", 20}});
    const auto before = std::filesystem::file_size(FilePath(".BLB"));
    auto cursor = Closed();
    cursor->OpenCursor();
    // The definitions are copied out while the cursor is open, because the restructure below
    // starts from a closed one.
    TTableStructure structure;
    {
        structure.fields = {cursor->GetFieldDefinitionByPos(1), cursor->GetFieldDefinitionByPos(2),
                            cursor->GetFieldDefinitionByPos(3), cursor->GetFieldDefinitionByPos(4)};
        structure.indexes = PeopleTable().indexes;
        structure.blobBlockSize = 512;
        structure.lastRecordId = kKeepLastRecordID;
    }
    cursor->CloseCursor(true);
    // Index 2 is the third field, Count. A new name and description leave the record layout alone,
    // so the stored values can stay as they are.
    structure.fields[2].SetName("Total");
    structure.fields[2].SetDescription("renamed");
    cursor->RestructureTable(structure, true);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "PEOPLE.DBK"));
    EXPECT_EQ(std::filesystem::file_size(FilePath(".BLB")), before);
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(3).GetName(), "Total");
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    cursor->CloseCursor(true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann/10/1", "Bob/20/2"}));
}

class RestructureTest : public MaintenanceTest {
protected:
    // Describes PEOPLE as it stands, ready for a test to alter. Field i of the table is at index i
    // - 1; the indexes are the primary at 0, ByName at 1 and ByCount at 2.
    TTableStructure Current() {
        auto cursor = Closed();
        cursor->OpenCursor();
        TTableStructure structure;
        for (std::uint16_t i = 1; i <= cursor->GetFieldCount(); ++i)
            structure.fields.push_back(cursor->GetFieldDefinitionByPos(i));
        structure.indexes = PeopleTable().indexes;
        structure.blobBlockSize = 512;
        structure.lastRecordId = kKeepLastRecordID;
        return structure;
    }

    // Losses in the order they were reported, with the cause and the field or index concerned.
    std::vector<std::pair<TDataLossCause, std::string>> losses;
    bool stopAfterFirst = false;

    // The handler writes to this fixture's members. Closing a cursor drops its callbacks, so a
    // second run needs a new cursor from here.
    std::unique_ptr<TDataCursor> Reporting() {
        auto cursor = Closed();
        cursor->SetDataLostCallback(nullptr, [this](void*, TDataLossCause cause,
                                                    const std::string& info, bool& go, bool&) {
            losses.emplace_back(cause, info);
            // Clearing the flag stops the operation. Left untouched, it lets the work go on and
            // accept the loss.
            if (stopAfterFirst) go = false;
        });
        return cursor;
    }
};

TEST_F(RestructureTest, ChangingATypeConvertsEveryValueAndKeepsIDs) {
    Fill({{"Ann", 10}, {"Bob", 20}, {"Cid", 30}});
    {
        // The block releases this cursor before the table is restructured.
        auto cursor = Open();
        cursor->SetIndexPos(kNoIndex);
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        cursor->SetToBegin();
        cursor->GetNextRecord(record.data());
        cursor->DeleteRecord(record.data(), false);  // leaves a hole: Bob 2, Cid 3
    }
    TTableStructure structure = Current();
    // A new definition takes the place of Count. Its number, 3, names the existing field whose
    // values are to be converted.
    structure.fields[2] = MakeField("Count", fldString, 6);
    structure.fields[2].SetNumber(3);
    auto cursor = Reporting();
    // False keeps backups of the old files, hence the PEOPLE.DBK checked below. The other
    // restructures here pass true and leave none.
    cursor->RestructureTable(structure, false);
    EXPECT_TRUE(losses.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "PEOPLE.DBK"));
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(3).GetType(), fldString);
    // The rebuild copies live records and closes the hole left by Ann, while Bob and Cid keep IDs
    // 2 and 3.
    EXPECT_EQ(cursor->GetTable()->DataFile().GetPhysicalRecordsUsed(), 2);
    cursor->SetIndexPos(kNoIndex);
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    std::vector<std::string> seen;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
        char text[8] = {};
        bool blank = true;
        cursor->GetField(3, record.data(), blank, text);
        std::int32_t size = 0;
        // The BLOB is opened before its size is asked for, and freed again before the next record
        // reuses the buffer.
        EXPECT_EQ(cursor->OpenBlob(4, record.data(), false, bomRead), 0);
        cursor->GetBlobSize(4, record.data(), false, size);
        cursor->FreeAllBlobs();
        seen.push_back(std::string(text) + "/" + std::to_string(TDataCursor::GetRecordID(record.data())) +
                       "/" + std::to_string(size));
    }
    // For Bob this reads: count 20 now as text, ID 2, and the 8 bytes of "memo Bob".
    EXPECT_EQ(seen, (std::vector<std::string>{"20/2/8", "30/3/8"}));
    ExpectIndexesComplete(*cursor);
}

TEST_F(RestructureTest, DroppedFieldAndFailedConversionAreReportedAndStoppingKeepsTheTable) {
    Fill({{"Ann", 10}, {"Bob", 20}});
    const std::string files = Files();
    TTableStructure structure = Current();
    structure.fields.erase(structure.fields.begin() + 2);  // Count goes
    // ByCount cannot stay: with Count gone, its key field 3 would be the memo, and a BLOB cannot
    // be a key.
    structure.indexes.pop_back();                          // with its index
    stopAfterFirst = true;
    auto cursor = Reporting();
    // A stop asked for by the handler is not an error. The call returns normally after one report,
    // and the files still match byte for byte.
    cursor->RestructureTable(structure, true);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0], std::make_pair(dlFieldDeletion, std::string("Count")));
    EXPECT_EQ(Files(), files);

    // Names that are not numbers do not convert: reported once per record.
    losses.clear();
    stopAfterFirst = false;
    cursor = Reporting();  // a close clears the callbacks
    structure = Current();
    structure.fields[1] = MakeField("Name", fldInteger);
    structure.fields[1].SetNumber(2);
    // ByName is taken out as well, so the losses reported come from the conversion alone.
    structure.indexes.erase(structure.indexes.begin() + 1);
    cursor->RestructureTable(structure, true);
    // Going on keeps both records: the values that cannot be converted are lost, not the rows.
    EXPECT_EQ(losses.size(), 2u);
    for (const auto& loss : losses) EXPECT_EQ(loss.first, dlFieldConversion);
    EXPECT_EQ(Rows().size(), 2u);
}

// Nobody to ask: a loss is an error, not a silent stop, and the table keeps
// every byte of its three files. An empty table loses nothing and changes.
TEST_F(RestructureTest, LossWithoutAHandlerRaisesAndKeepsEveryByte) {
    Fill({{"Ann", 10}, {"Bob", 20}});
    const std::string files = Files();
    // The directory's file names, compared before and after, reveal a temporary file left by a
    // failed rebuild.
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = entries();
    TTableStructure dropped = Current();
    dropped.fields.erase(dropped.fields.begin() + 2);  // Count goes
    dropped.indexes.pop_back();                        // with its index
    TTableStructure unconvertible = Current();
    unconvertible.fields[1] = MakeField("Name", fldInteger);
    unconvertible.fields[1].SetNumber(2);
    unconvertible.indexes.erase(unconvertible.indexes.begin() + 1);
    // Pointers are used so that the expected field can be chosen below by comparing addresses.
    for (TTableStructure* structure : {&dropped, &unconvertible}) {
        auto cursor = Closed();
        // Closed installs no loss handler, so the first loss ends the restructure with an error.
        EXPECT_EQ(CodeOf([&] { cursor->RestructureTable(*structure, true); }),
                  ec::kInvalidFieldDefinition);
        // The error context names the field that would lose data: Count is dropped, Name cannot be
        // converted.
        EXPECT_EQ(GetErrorContext(kContextField), structure == &dropped ? "Count" : "Name");
        EXPECT_EQ(Files(), files);
        EXPECT_EQ(entries(), before);
        EXPECT_FALSE(cursor->GetIsOpen());
    }

    // The temporary cursor is destroyed at the end of this statement, so the table is free for the
    // restructure that follows.
    Open(true)->EmptyTable();
    auto cursor = Closed();
    // The structure refused above is accepted now, since without records there is nothing to lose.
    cursor->RestructureTable(dropped, true);
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetFieldCount(), 3);
}

TEST_F(RestructureTest, EncryptingRebuildsUnderTheNewPassword) {
    Fill({{"Ann", 10}, {"Bob", 20}});
    TTableStructure structure = Current();
    structure.encrypted = true;
    // The blanks around the password are deliberate: the table opens with "secret" below, so they
    // do not count.
    structure.password = " secret ";
    auto cursor = Reporting();
    cursor->RestructureTable(structure, true);
    // Encrypting does not add the password to the session. Reading therefore fails until the test
    // adds it.
    EXPECT_FALSE(Session().CheckForPassword("secret"));
    // The name can no longer be found as plain text in the data file.
    EXPECT_EQ(ReadFile(FilePath(".DAT")).find("Ann"), std::string::npos);
    EXPECT_EQ(CodeOf([&] { Rows(); }), ec::kPasswordRequired);
    Session().AddPassword("secret");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann/10/1", "Bob/20/2"}));
    Session().DeletePassword("secret");
}

TEST_F(RestructureTest, NewAutoIncrementFieldKeepsUniqueIDs) {
    TTableStructure plain = SmallStructure();
    plain.fields.erase(plain.fields.begin());
    // The primary index was on ID, which is gone, so an empty definition takes its place at the
    // head of the list.
    plain.indexes = {TIndexDefinition()};
    auto cursor = Closed("PLAIN");
    cursor->CreateTable(plain, false);
    {
        auto open = std::make_unique<TDataCursor>(directory);
        open->SetTableName("PLAIN");
        open->OpenCursor();
        std::vector<std::uint8_t> record(open->GetRecordSize());
        for (std::int32_t n = 1; n <= 3; ++n) {
            open->InitRecord(record.data());
            // Field 2 is Count here, because Name moved to position 1 when ID was removed.
            open->PutField(2, record.data(), false, &n);
            open->AppendRecord(record.data(), false);
        }
    }
    TTableStructure withID = plain;
    // The two old fields keep the numbers 1 and 2 under which the table knows them, although the
    // new ID field pushes them to positions 2 and 3.
    withID.fields[0].SetNumber(1);
    withID.fields[1].SetNumber(2);
    withID.fields.insert(withID.fields.begin(), MakeField("ID", fldInteger, 0, fsbAutoInc));
    withID.lastRecordId = kKeepLastRecordID;
    cursor->RestructureTable(withID, true);
    cursor->OpenCursor();
    cursor->SetIndexPos(kNoIndex);
    // Repeated IDs would collapse in the set, so comparing it with 1, 2 and 3 also proves that the
    // three records differ.
    std::set<std::int32_t> ids;
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
        const std::int32_t id = TDataCursor::GetRecordID(record.data());
        EXPECT_GT(id, 0);
        ids.insert(id);
    }
    EXPECT_EQ(ids, (std::set<std::int32_t>{1, 2, 3}));
}

TEST_F(RestructureTest, StoppedIndexRebuildDeletesNothing) {
    Fill({{"Ann", 10}, {"Bob", 20}, {"Cid", 10}});
    TTableStructure structure = Current();
    // Counts 10, 20 and 10 cannot fill a unique index: Cid is the one record that repeats an
    // earlier key.
    structure.indexes[2].SetUnique(true);  // ByCount: Cid repeats Ann's count
    stopAfterFirst = true;
    auto cursor = Reporting();
    cursor->RestructureTable(structure, true);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0], std::make_pair(dlKeyViolation, std::string("ByCount")));
    // The handler refused the loss, so Cid is still there and ByCount is still the old index that
    // allows duplicates.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann/10/1", "Bob/20/2", "Cid/10/3"}));
    auto open = Open();
    EXPECT_FALSE(open->GetTable()->IndexFile().GetKeyUnique(2));
    ExpectIndexesComplete(*open);
    // The cursor has to go before the next restructure, which needs exclusive use.
    open.reset();

    stopAfterFirst = false;
    cursor = Reporting();
    // The same change with consent: Ann comes first and keeps count 10, Cid is deleted, and
    // ByCount becomes unique.
    cursor->RestructureTable(structure, true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann/10/1", "Bob/20/2"}));
    open = Open();
    EXPECT_TRUE(open->GetTable()->IndexFile().GetKeyUnique(2));
    ExpectIndexesComplete(*open);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "PEOPLE.IBK"));
}

TEST_F(MaintenanceTest, UniqueIndexOverDuplicatesAsksBeforeDeleting) {
    Fill({{"Ann", 10}, {"Bob", 20}, {"Cid", 10}, {"Dan", 20}});
    const std::string files = Files();
    auto cursor = Closed();
    cursor->OpenCursor();
    TIndexDefinition unique = IndexOn("UniqueCount", 3, true);
    // Without a handler a duplicate raises an error, and neither the index list nor the files
    // change.
    EXPECT_EQ(CodeOf([&] { cursor->AddSecondaryIndex(unique); }), ec::kDuplicateKey);
    EXPECT_EQ(cursor->GetTable()->IndexFile().GetIndexCount(), 2);
    cursor->CloseCursor(true);
    EXPECT_EQ(Files(), files);

    cursor->OpenCursor();
    int asked = 0;
    // Set after the table was closed and opened again, since a close clears the callbacks. The
    // handler leaves both flags alone, which lets the deletions proceed.
    cursor->SetDataLostCallback(nullptr, [&](void*, TDataLossCause cause, const std::string& info,
                                             bool&, bool&) {
        EXPECT_EQ(cause, dlKeyViolation);
        EXPECT_EQ(info, "UniqueCount");
        ++asked;
    });
    cursor->AddSecondaryIndex(unique);
    // One question per record to be deleted: Cid repeats count 10 and Dan repeats 20, leaving Ann
    // and Bob.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    ExpectIndexesComplete(*cursor);
    // The new index sits in slot 3, after the primary in slot 0 and the two existing ones.
    ExpectIndexComplete(*cursor->GetTable(), 3);
    cursor->CloseCursor(true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann/10/1", "Bob/20/2"}));
}

TEST_F(MaintenanceTest, DeletingAnIndexFreesItsPagesForReuse) {
    Fill({{"Ann", 10}, {"Bob", 20}});
    auto cursor = Closed();
    cursor->OpenCursor();
    TIndexFile& file = cursor->GetTable()->IndexFile();
    const std::int32_t size = file.GetFileSize();
    // The lower-case name finds ByCount, as index names are matched without regard to case.
    cursor->DeleteIndex("bycount");
    EXPECT_EQ(file.GetIndexCount(), 1);
    EXPECT_EQ(CodeOf([&] { cursor->DeleteIndex("Nowhere"); }), ec::kInvalidIndexName);
    cursor->AddSecondaryIndex(IndexOn("ByCount", 3, false));
    ExpectIndexesComplete(*cursor);
    // A root that is not a page of the file stops the walk.
    cursor->SetIndexPos(2);
    EXPECT_EQ(CodeOf([&] { cursor->DeleteNextIndexPage(size + 4096); }), ec::kIndexBuffersCorrupt);
    // The offset before this one lay beyond the end of the file; this one lies within it and is
    // refused as well.
    EXPECT_EQ(CodeOf([&] { cursor->DeleteNextIndexPage(100); }), ec::kIndexBuffersCorrupt);
}

// Collects the file offsets of the pages that hold one index, so that two indexes can be compared
// by the space they occupy. A walk that fails is reported, but the offsets found so far are still
// returned.
std::set<std::int32_t> PagesOf(TDataTable& table, std::uint8_t slot) {
    const TIndexKeys keys = SlotKeys(table, slot);
    TIndexKeysCursor cursor(keys);
    std::set<std::int32_t> pages;
    EXPECT_TRUE(WalkIndexPages(table.IndexFile(), cursor, [&](std::size_t, const TPage& page) {
        pages.insert(page.GetPageOffset());
    }));
    return pages;
}

// Reads one 32-bit field of an index's slot from the raw file. Slots lie one after another from
// kSlots, with the primary index in slot 0; the file must be long enough to hold the slot asked
// for.
std::int32_t SlotWord(const std::string& file, std::size_t slot, std::size_t offset) {
    return le::GetI32(reinterpret_cast<const std::uint8_t*>(file.data()),
                      iho::kSlots + slot * kIndexSlotSize + offset);
}

// The size recorded in the header, which the tests below also compare with the real length of the
// file.
std::int32_t IndexFileSize(const std::string& file) {
    return le::GetI32(reinterpret_cast<const std::uint8_t*>(file.data()), iho::kFileSize);
}

// The pages of a deleted index stay on the chain of the slot it leaves and
// are taken, before the file grows, by the next index added there and by
// an index added elsewhere once the primary index is gone.
TEST_F(MaintenanceTest, PagesOfADeletedIndexServeTheNextIndex) {
    {
        auto cursor = Open();
        // Enough records to spread both indexes over several pages. The counts repeat, 18 records
        // to a value.
        for (int n = 0; n < 900; ++n) Append(*cursor, "N" + std::to_string(n), n % 50);
    }
    auto cursor = Closed();
    cursor->OpenCursor();
    const std::set<std::int32_t> byCount = PagesOf(*cursor->GetTable(), 2);
    const std::set<std::int32_t> primary = PagesOf(*cursor->GetTable(), 0);
    // Guards the test itself: an index on a single page would say little about a chain of freed
    // pages.
    ASSERT_GE(byCount.size(), 3u);
    ASSERT_GE(primary.size(), 3u);
    cursor->DeleteIndex("ByCount");
    // The file is read directly below, so the table is closed first to have the changes in it.
    cursor->CloseCursor(true);
    std::string bytes = ReadFile(FilePath(".IDX"));
    const std::int32_t size = IndexFileSize(bytes);
    // Deleting an index does not shorten the file: the recorded size and the real length still
    // agree.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(bytes[iho::kIndexCount], 1);
    // The slot's free chain now begins with a page that belonged to ByCount.
    EXPECT_EQ(byCount.count(SlotWord(bytes, 2, iso::kFreePage)), 1u);

    cursor->OpenCursor();
    // The index returns to slot 2 and finds its former pages on that slot's chain. The same set of
    // offsets and an unchanged file size show that no page was added.
    cursor->AddSecondaryIndex(IndexOn("ByCount", 3, false));
    const std::set<std::int32_t> again = PagesOf(*cursor->GetTable(), 2);
    cursor->CloseCursor(true);
    bytes = ReadFile(FilePath(".IDX"));
    EXPECT_EQ(IndexFileSize(bytes), size);
    EXPECT_EQ(again, byCount);
    EXPECT_EQ(byCount.count(SlotWord(bytes, 2, iso::kRootPage)), 1u);

    cursor->OpenCursor();
    // The empty name stands for the primary index.
    cursor->DeleteIndex("");
    // Slots 1 and 2 are in use and slot 0 belongs to the primary index, so this one goes to slot
    // 3. It draws on the chain that the deleted primary left in slot 0.
    cursor->AddSecondaryIndex(IndexOn("ById", 1, true));
    const std::set<std::int32_t> byId = PagesOf(*cursor->GetTable(), 3);
    ExpectIndexComplete(*cursor->GetTable(), 3);
    cursor->CloseCursor(true);
    bytes = ReadFile(FilePath(".IDX"));
    EXPECT_EQ(IndexFileSize(bytes), size);
    EXPECT_EQ(byId, primary);
    // The chain is used up: the new index needed exactly the pages that the primary had.
    EXPECT_EQ(SlotWord(bytes, 0, iso::kFreePage), 0);
    EXPECT_EQ(primary.count(SlotWord(bytes, 3, iso::kRootPage)), 1u);
}

TEST_F(MaintenanceTest, FreeingPagesStopsAtALoop) {
    auto cursor = Closed();
    cursor->OpenCursor();
    // Enough keys to give ByCount a root with pages below it; the test stops if the root is a
    // leaf, which has no child to redirect.
    for (int n = 0; n < 400; ++n) Append(*cursor, "N" + std::to_string(n), n);
    TDataTable& table = *cursor->GetTable();
    TIndexFile& file = table.IndexFile();
    const std::int32_t root = file.GetRootPtr(2);
    {
        const std::vector<TIndexKeys> keys = TableIndexKeys(table);
        TIndexKeysCursor index(keys[2]);
        // An inner page keeps the offset of a child page where a leaf keeps a record number.
        // Writing the root's own offset there turns the tree into a loop.
        TPage* page = nullptr;
        ASSERT_TRUE(file.GetPage(index, root, page));
        ASSERT_FALSE(page->IsLeaf());
        page->SetCurrentPosition(1);
        page->SetRecordNumber(root);  // the first child is the root itself
        file.PutPage(page);
    }
    // Following children alone would come back to the root without end, so the deletion has to
    // notice the repeat and raise an error.
    EXPECT_EQ(CodeOf([&] { cursor->DeleteIndex("ByCount"); }), ec::kIndexBuffersCorrupt);
}

TEST_F(MaintenanceTest, OptimizeCompactsInIndexOrderAndRefusesADamagedIndex) {
    Fill({{"Eve", 50}, {"Bob", 20}, {"Dan", 40}, {"Ann", 10}, {"Cid", 30}});
    {
        auto cursor = Open();
        // In name order the second record is Bob, who lies second in the file as well. Deleting
        // him leaves a hole between Eve and Dan.
        cursor->SetIndexName("ByName");
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        cursor->SetToBegin();
        cursor->GetNextRecord(record.data());
        cursor->GetNextRecord(record.data());  // Bob
        cursor->DeleteRecord(record.data(), false);
    }
    std::vector<std::int32_t> progress;
    auto cursor = Closed();
    // Collects the number passed with each progress call; the four remaining records should give 1
    // to 4.
    cursor->SetOptimizeProgressCallback(nullptr, [&](void*, std::int32_t n, std::uint16_t) {
        progress.push_back(n);
    });
    cursor->OptimizeTable("ByName", true);
    EXPECT_EQ(progress, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // The physical order is now the name order, while the IDs still show the order of insertion.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Ann/10/4", "Cid/30/5", "Dan/40/3", "Eve/50/1"}));
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetTable()->DataFile().GetPhysicalRecordsUsed(), cursor->GetRecordCount());
    ExpectIndexesComplete(*cursor);

    // A key missing from ByCount: the optimize would lose Dan, so it stops.
    {
        TDataTable& table = *cursor->GetTable();
        const std::vector<TIndexKeys> keys = TableIndexKeys(table);
        // Physical record 3 is Dan after the optimize. His key is built from the record itself, so
        // that exactly that entry is removed from ByCount.
        TRecordHold record(table.DataFile(), 3);
        std::vector<std::uint8_t> key(kMaxKeySize, 0);
        keys[2].GetKeyValues(record->GetRecordBufferPtr(), key.data());
        TIndexKeysCursor index(keys[2]);
        ASSERT_TRUE(RemoveIndexKey(table.IndexFile(), index, key.data()));
        // Writes the shortened index out, so that the optimize below meets it on disk.
        table.FlushBuffers(false, true, true);
    }
    cursor->CloseCursor(true);
    const std::string files = Files();
    // Following ByCount would reach three of the four records. The mismatch has to be noticed
    // before the old files are replaced.
    EXPECT_EQ(CodeOf([&] { cursor->OptimizeTable("ByCount", true); }), ec::kIndexBuffersCorrupt);
    EXPECT_EQ(Files(), files);
}

TEST_F(MaintenanceTest, CopyCarriesRecordsIDsAndBlobs) {
    Fill({{"Ann", 10}, {"Bob", 20}});
    auto cursor = Open();
    // A bare name puts the copy in the same directory, with its indexes. The next call gives a
    // full path and asks for no indexes, not even the primary.
    cursor->CopyTable("TWIN", true);
    cursor->CopyTable((dir.Path() / "BARE").string(), false);
    // Releases the source before the tables are read again through other cursors.
    cursor.reset();
    EXPECT_EQ(Rows("TWIN"), Rows());
    EXPECT_EQ(ReadFile(dir.Path() / "TWIN.BLB").size(), ReadFile(FilePath(".BLB")).size());
    auto bare = OpenCursor("BARE");
    EXPECT_EQ(bare->GetTable()->IndexFile().GetIndexCount(), 0);
    EXPECT_TRUE(bare->GetTable()->IndexFile().GetNoPrimaryIndex());
    EXPECT_EQ(bare->GetRecordCount(), 2);
}

// A copy that does not complete leaves no destination file and the source
// as it was; a destination it could not make (open elsewhere) is kept.
TEST_F(MaintenanceTest, StoppedOrFailedCopyLeavesNoDestination) {
    Fill({{"Ann", 10}, {"Bob", 20}, {"Cid", 30}});
    {
        // Bob's record takes Ann's name behind the unique ByName index's
        // back, so the copy's append of it fails.
        auto cursor = Open();
        TDataTable& table = *cursor->GetTable();
        {
            TRecordHold ann(table.DataFile(), 1);
            TRecordHold bob(table.DataFile(), 2);
            const std::size_t name = cursor->GetFieldDefinitionByPos(kName).GetOffset();
            std::memcpy(bob->GetRecordBufferPtr() + name, ann->GetRecordBufferPtr() + name, 11);
            // Marks the record as changed so that the flush below writes it. The index entry for
            // Bob keeps the old name.
            bob->SetModified(true);
        }
        table.FlushBuffers(false, true, true);
    }
    const std::string files = Files();
    // Lists the extensions of the TWIN files that exist, so an empty string means that nothing was
    // left behind.
    const auto twin = [&] {
        std::string found;
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            if (std::filesystem::exists(dir.Path() / (std::string("TWIN") + extension))) found += extension;
        return found;
    };
    auto source = Open();
    // Without a handler, the repeated name ends the copy with an error.
    EXPECT_EQ(CodeOf([&] { source->CopyTable("TWIN", true); }), ec::kDuplicateKey);
    EXPECT_EQ(twin(), "");

    std::vector<TDataLossCause> causes;
    // The handler below holds a reference to this variable, so changing it later also changes the
    // answer of the handler already installed.
    bool go = false;
    const auto answer = [&](void*, TDataLossCause cause, const std::string&, bool& goOn, bool&) {
        causes.push_back(cause);
        goOn = go;
    };
    source->SetDataLostCallback(nullptr, answer);
    // Here the handler says stop. The copy returns without an error after one question, and the
    // unfinished files are removed.
    source->CopyTable("TWIN", true);
    EXPECT_EQ(causes, std::vector<TDataLossCause>{dlKeyViolation});
    EXPECT_EQ(twin(), "");

    source->SetCopyProgressCallback(nullptr, [](void*, std::int32_t current, std::uint16_t) {
        // Throws at the third and last record, when most of the copy is already written. The
        // exception must reach the caller and the partial files must still go.
        if (current == 3) throw std::runtime_error("stopped");
    });
    go = true;
    EXPECT_THROW(source->CopyTable("TWIN", false), std::runtime_error);
    EXPECT_EQ(twin(), "");
    // Removes the throwing callback, so the next copy can finish.
    source->SetCopyProgressCallback(nullptr, nullptr);
    // The handler now agrees to the loss. Bob is left out, and Cid keeps ID 3 instead of moving up
    // to 2.
    source->CopyTable("TWIN", true);
    EXPECT_EQ(twin(), ".DAT.IDX.BLB");
    source.reset();
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Rows("TWIN"), (std::vector<std::string>{"Ann/10/1", "Cid/30/3"}));

    // TWIN open elsewhere cannot be made again, and stays.
    const std::string before = ReadFile(dir.Path() / "TWIN.DAT");
    // Held open to the end of the test, so the copy cannot replace TWIN. Both its bytes and this
    // cursor must stay usable.
    auto held = OpenCursor("TWIN");
    EXPECT_NE(CodeOf([&] { Open()->CopyTable("TWIN", true); }), 0);
    EXPECT_EQ(ReadFile(dir.Path() / "TWIN.DAT"), before);
    EXPECT_EQ(held->GetRecordCount(), 2);
}

// A result table's hidden count field (last) and the index over it stay
// behind; the visible fields and their index are copied whole.
TEST_F(MaintenanceTest, CopyLeavesHiddenFieldsBehind) {
    TTableDefinition result;
    result.data.fields = {MakeField("Name", fldString, 10), MakeField("Average", fldFloat),
                          MakeField("Sys__Avg__Count2", fldInteger)};
    LayOutFields(result.data.fields);
    // The first entry is the place of the primary index, here left empty. ByName uses a visible
    // field, while ByCount uses field 3, the hidden one.
    result.indexes = {TIndexDefinition(), IndexOn("ByName", 1, true), IndexOn("ByCount", 3, false)};
    Create("RESULT", result);
    auto source = OpenCursor("RESULT");
    std::vector<std::uint8_t> record(source->GetRecordSize());
    for (const std::int32_t n : {1, 2}) {
        source->InitRecord(record.data());
        const std::string name = "Row" + std::to_string(n);
        const double average = n * 1.5;
        source->PutField(1, record.data(), false, name.c_str());
        source->PutField(2, record.data(), false, &average);
        source->PutField(3, record.data(), false, &n);
        source->AppendRecord(record.data(), false);
    }
    source->CopyTable("PLAIN", true);
    // Taken while the source is still open, because the comparison comes after it has been
    // released.
    const std::size_t sourceSize = source->GetRecordSize();
    source.reset();
    auto copy = OpenCursor("PLAIN");
    ASSERT_EQ(copy->GetPhysicalFieldCount(), 2);
    // The integer's 4 bytes and its null flag are gone.
    EXPECT_EQ(copy->GetRecordSize(), sourceSize - 5);
    TIndexFile& index = copy->GetTable()->IndexFile();
    ASSERT_EQ(index.GetIndexCount(), 1);
    EXPECT_EQ(index.GetIndexDefinition(1).GetName(), "ByName");
    // Reading through the copied index checks that it holds both records in name order, beyond
    // being listed in the file.
    copy->SetIndexName("ByName");
    copy->SetToBegin();
    std::vector<std::uint8_t> copied(copy->GetRecordSize());
    for (const std::int32_t n : {1, 2}) {
        ASSERT_EQ(copy->GetNextRecord(copied.data()), 0);
        char name[16] = {};
        double average = 0;
        bool blank = true;
        copy->GetField(1, copied.data(), blank, name);
        copy->GetField(2, copied.data(), blank, &average);
        EXPECT_EQ(std::string(name), "Row" + std::to_string(n));
        EXPECT_EQ(average, n * 1.5);
    }
}

TEST_F(MaintenanceTest, MissingIndexFileIsRebuiltAtOpen) {
    Fill({{"Ann", 10}, {"Bob", 20}, {"Cid", 30}});
    {
        auto cursor = Open();
        cursor->SetIndexPos(kNoIndex);
        std::vector<std::uint8_t> record(cursor->GetRecordSize());
        cursor->SetToBegin();
        cursor->GetNextRecord(record.data());
        // Leaves a deleted record in the data file, which the rebuilt index must pass over.
        cursor->DeleteRecord(record.data(), false);
    }
    std::filesystem::remove(FilePath(".IDX"));
    // An ordinary open creates the missing index file again; the test makes no separate repair
    // call.
    auto cursor = Open();
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    ExpectIndexComplete(*cursor->GetTable(), 31);
    Append(*cursor, "Dan", 40);
    cursor.reset();
    // Dan gets the next ID, 4, and not the 1 that Ann had, so the last ID survives the loss of the
    // index file.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Bob/20/2", "Cid/30/3", "Dan/40/4"}));
}

TEST_F(MaintenanceTest, WholeTableOperations) {
    Fill({{"Ann", 10}});
    auto cursor = Closed();
    cursor->OpenCursor();
    // The cursor's own open table counts as use, so deleting is refused until it is closed.
    EXPECT_EQ(CodeOf([&] { cursor->DeleteTable(); }), ec::kTableInUse);
    cursor->EmptyTable();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    cursor->CloseCursor(true);
    cursor->RenameTable("FOLK");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "FOLK.DAT"));
    EXPECT_FALSE(std::filesystem::exists(FilePath(".DAT")));
    // The calls that follow work on the table the cursor names, so it is pointed at the new name
    // first.
    cursor->SetTableName("FOLK");
    cursor->BackupTable();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "FOLK.DBK"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "FOLK.IBK"));
    EXPECT_EQ(CodeOf([&] { cursor->DeleteTable(); }), ec::kInvalidPath);
}

// Puts a filled table beside a directory of three small text files that play the rebuilt ones. The
// swap moves files without reading them as tables, so their text is enough to tell old from new.
class ReplaceTest : public MaintenanceTest {
protected:
    void SetUp() override {
        // The base set-up comes first, as filling the table depends on what it prepares.
        MaintenanceTest::SetUp();
        Fill({{"Ann", 10}});
        std::filesystem::create_directory(dir.Path() / "built");
        for (const char* extension : {".DAT", ".IDX", ".BLB"})
            std::ofstream(dir.Path() / "built" / (std::string("NEW") + extension)) << "new" << extension;
    }
    // The path has no extension, since the swap adds those of the three files itself.
    std::string Built() const { return (dir.Path() / "built" / "NEW").string(); }
    std::string Table() const { return (dir.Path() / "PEOPLE").string(); }
};

TEST_F(ReplaceTest, SwapsAllFilesAndKeepsBackupsWhenAsked) {
    const std::string old = Files();
    // True asks for backups here, the reverse of the flag that RestructureTable takes.
    ReplaceTableFiles(Built(), Table(), true);
    EXPECT_EQ(Files(), "new.DAT|new.IDX|new.BLB|");
    // The backups are joined in the same form as Files, so this compares the old contents byte for
    // byte.
    EXPECT_EQ(ReadFile(dir.Path() / "PEOPLE.DBK") + "|" + ReadFile(dir.Path() / "PEOPLE.IBK") + "|" +
                  ReadFile(dir.Path() / "PEOPLE.BBK") + "|",
              old);
    // The new files were moved, not copied, so their directory ends up empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "built"));
}

TEST_F(ReplaceTest, FailurePartWayPutsEverythingBack) {
    const std::string old = Files();
    // The index's backup name is taken by a directory: the swap fails after
    // the data file was already moved aside.
    std::filesystem::create_directory(dir.Path() / "PEOPLE.IBK");
    // The error comes after a move has been made, so the steps already taken have to be undone.
    EXPECT_NE(CodeOf([&] { ReplaceTableFiles(Built(), Table(), true); }), 0);
    EXPECT_EQ(Files(), old);
    // The rebuilt files stay where they were, still complete after the failed swap.
    EXPECT_EQ(ReadFile(dir.Path() / "built" / "NEW.DAT"), "new.DAT");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "PEOPLE.DBK"));
    // Counting the directory's entries also catches a file left under a temporary name, which the
    // checks by name would miss.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 5u);  // three table files, built/, PEOPLE.IBK/
}

}  // namespace
}  // namespace veldor::test
