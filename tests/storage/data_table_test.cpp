// Sessions, directories and tables: naming, sharing, create, rename,
// missing indexes, temporary names and in-memory images.
#include "engine/storage/file_list.h"
#include "engine/storage/update_stamp.h"
#include "tests/storage/table_fixture_engine.h"

#include <climits>
#include <cstring>

using namespace veldor::engine;
using namespace veldor::test;
namespace fs = std::filesystem;

namespace {

using DataTableTest = EngineTest;

TEST_F(DataTableTest, EngineStartAndSessions) {
    // The engine has to be down for the next check and up again before Session() is called, since
    // even asking for the current session fails with kNotInitialized in between.
    ExitVELDOR();
    EXPECT_EQ(EngineCode([] { GetCurrentDataSession(); }), ec::kNotInitialized);
    InitializeVELDOR();
    TDataSession& session = Session();
    EXPECT_EQ(session.LockRetryCount, 15);
    EXPECT_EQ(session.LockWaitTime, 100);
    EXPECT_EQ(session.LanguageID, 0);
    EXPECT_FALSE(session.StrictChangeDetection);
    session.AddPassword("Secret");
    // Adding a password twice and adding an empty one must both pass without an error, while the
    // lookup below tells "Secret" from "secret".
    session.AddPassword("Secret");
    session.AddPassword("");
    EXPECT_TRUE(session.CheckForPassword("Secret"));
    EXPECT_FALSE(session.CheckForPassword("secret"));
    // The stored path loses its outer blanks and gains a closing slash, so "  /tmp/x  " reads back
    // as "/tmp/x/".
    session.SetPrivateDirectory("  /tmp/x  ");
    EXPECT_EQ(session.GetPrivateDirectory(), "/tmp/x/");
    TDataSession* other = nullptr;
    StartDataSession(other);
    SetCurrentDataSession(other);
    EXPECT_EQ(&GetCurrentDataSession(), other);
    // This process's own private directory when none is set.
    EXPECT_NE(other->GetPrivateDirectory().find("/veldor-"), std::string::npos);
    // Closing the session that is current makes the first one current again, so the engine is not
    // left pointing at a closed session.
    CloseDataSession(other);
    EXPECT_EQ(&GetCurrentDataSession(), &session);
}

TEST_F(DataTableTest, DirectoriesAreKnownByRealPathAndMemoryIgnoringCase) {
    TDataSession& session = Session();
    TDataDirectory* memory = session.OpenDataDirectory("memory", "");
    EXPECT_EQ(session.OpenDataDirectory("MEMORY", ""), memory);
    EXPECT_EQ(memory->GetUseCount(), 2);
    // The link and the trailing "/./" give the same directory a second spelling. It must resolve
    // to the directory the fixture already has open, which raises that one's use count to 2
    // instead of producing a second object.
    fs::create_symlink(dir.Path(), dir.Path().string() + "-link");
    TDataDirectory* linked = session.OpenDataDirectory("x", dir.Path().string() + "-link/./");
    EXPECT_EQ(linked, directory);
    EXPECT_EQ(directory->GetUseCount(), 2);
    // The link lies beside the test directory, not inside it, so it is taken away here; remove
    // deletes the link itself and not what it points to.
    fs::remove(dir.Path().string() + "-link");
    // Two opens need two closes, and a third is answered with a negative error code.
    EXPECT_EQ(session.CloseDataDirectory(memory), 0);
    EXPECT_EQ(session.CloseDataDirectory(memory), 0);
    EXPECT_EQ(session.CloseDataDirectory(memory), -ec::kAccessDenied);
}

TEST_F(DataTableTest, TablesAreKeyedByTheirNameOnDisk) {
    // Two tables whose names differ only in case, as another system made them.
    Make("ONE", 1);
    Make("TWO", 2);
    // A table is a .DAT and .IDX pair, so both files have to move under the new name together. The
    // record counts, 1 and 2, later tell which table was really opened.
    for (const char* ext : {".DAT", ".IDX"}) {
        fs::rename(dir / (std::string("ONE") + ext), dir / (std::string("a") + ext));
        fs::rename(dir / (std::string("TWO") + ext), dir / (std::string("A") + ext));
    }
    TDataTable* lower = Open("a.DAT");
    TDataTable* upper = Open("A.DAT");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower->DataFile().GetPhysicalRecordsUsed(), 1);
    EXPECT_EQ(upper->DataFile().GetPhysicalRecordsUsed(), 2);
    // ":" is an ordinary character of a name.
    Make("b:c", 0);
    EXPECT_TRUE(fs::exists(dir / "b:c.DAT"));
    std::vector<std::string> names;
    directory->ListTableNames(names);
    // The three are "a", "A" and "b:c"; folding case while listing would give 2.
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(DataTableTest, SharingAndExclusiveUseWithinADirectory) {
    Make("BOOKS", 3);
    TDataTable* first = Open("BOOKS");
    TDataTable* again = nullptr;
    TOpenTableRequest exclusive;
    exclusive.exclusive = true;
    // The name is spelled in lower case and with its extension on purpose: it must still meet the
    // open BOOKS table and be refused exclusive use.
    EXPECT_EQ(directory->OpenDataTable("books.dat", again, exclusive), -ec::kAccessDenied);
    exclusive.overrideExclusive = true;
    // With the override the caller joins the existing table object, so its use count becomes 2 and
    // both closes below are needed before the directory holds no tables.
    EXPECT_EQ(directory->OpenDataTable("BOOKS", again, exclusive), 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->GetUseCount(), 2);
    TDataTable* created = nullptr;
    EXPECT_EQ(directory->CreateDataTable("BOOKS", CountTable(), false, false, created),
              -ec::kAccessDenied);
    EXPECT_EQ(directory->CloseDataTable(first, false), 0);
    EXPECT_EQ(directory->CloseDataTable(first, false), 0);
    EXPECT_EQ(directory->GetTableCount(), 0u);
    // Names are bare: none reaches outside the directory.
    for (const char* name : {"", " .DAT", "../BOOKS", "sub/BOOKS"}) {
        EXPECT_EQ(directory->OpenDataTable(name, again, {}), -ec::kInvalidPath) << name;
        EXPECT_EQ(directory->DeleteDataTable(name, false), -ec::kInvalidPath) << name;
        EXPECT_FALSE(directory->DataTableExists(name, false)) << name;
    }
}

TEST_F(DataTableTest, AFailedCreateLeavesNoFilesBehind) {
    TTableDefinition tooMany = CountTable();
    tooMany.indexes[0].SetFieldCount(1);
    tooMany.indexes[0].SetField(0, 1);
    tooMany.indexes[0].SetUnique(true);
    // The valid first index is repeated until there are 32, so the number of indexes is the only
    // thing wrong with the definition.
    tooMany.indexes.resize(32, tooMany.indexes[0]);
    TDataTable* table = nullptr;
    EXPECT_EQ(directory->CreateDataTable("MANY", tooMany, false, false, table), -ec::kIndexLimits);
    EXPECT_FALSE(fs::exists(dir / "MANY.DAT"));
    TTableDefinition badKey = CountTable();
    badKey.indexes[0].SetFieldCount(1);
    badKey.indexes[0].SetField(0, 99);
    // Any nonzero code will do; what matters is that neither file stays on disk and no table stays
    // registered in the directory.
    EXPECT_NE(directory->CreateDataTable("BAD", badKey, false, false, table), 0);
    EXPECT_FALSE(fs::exists(dir / "BAD.DAT"));
    EXPECT_FALSE(fs::exists(dir / "BAD.IDX"));
    EXPECT_EQ(directory->GetTableCount(), 0u);
}

TEST_F(DataTableTest, RenameChecksEveryTargetFirstAndBackupsReplaceOldOnes) {
    Make("BOOKS", 2, true);
    // Only the index name is taken. Moving files one by one could shift BOOKS.DAT before meeting
    // the clash, leaving the table split over two names, so all targets must be checked before the
    // first move.
    std::ofstream(dir / "NEW.IDX") << "someone else's";
    EXPECT_EQ(directory->RenameDataTable("BOOKS", "NEW", false, false), -ec::kTableExists);
    EXPECT_TRUE(fs::exists(dir / "BOOKS.DAT"));
    EXPECT_TRUE(fs::exists(dir / "BOOKS.IDX"));
    EXPECT_FALSE(fs::exists(dir / "NEW.DAT"));

    std::ofstream(dir / "BOOKS.DBK") << "old backup";
    // As a backup the table keeps its name and only the extensions change, for example .DAT to
    // .DBK. Unlike the plain rename above, an existing target is replaced.
    EXPECT_EQ(directory->RenameDataTable("BOOKS", "BOOKS", true, false), 0);
    for (const char* name : {"BOOKS.DBK", "BOOKS.IBK", "BOOKS.BBK"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "BOOKS.DAT"));
    // The old text is only 10 bytes long, so a size above 127 proves that the data file took its
    // place.
    EXPECT_GT(fs::file_size(dir / "BOOKS.DBK"), 127u);
}

TEST_F(DataTableTest, AMissingIndexIsRecreatedOnlyByAWriter) {
    Make("BOOKS", 2);
    fs::remove(dir / "BOOKS.IDX");
    TDataTable* table = nullptr;
    TOpenTableRequest readOnly;
    readOnly.readOnly = true;
    // Recreating the index means writing, so a read-only open has to fail and must not leave a new
    // file either.
    EXPECT_EQ(directory->OpenDataTable("BOOKS", table, readOnly), -ec::kInvalidPath);
    EXPECT_FALSE(fs::exists(dir / "BOOKS.IDX"));
    table = Open("BOOKS");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->GetIndexMissing());
    // The rebuilt index is a single page of 4096 bytes, and the two records in the data file are
    // untouched.
    EXPECT_EQ(fs::file_size(dir / "BOOKS.IDX"), 4096u);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 2);
    // Nothing is left of the reserved name the index was built under.
    std::vector<std::string> names;
    ListFiles(names, (dir / "*.TMP").string(), false);
    EXPECT_TRUE(names.empty());
}

TEST_F(DataTableTest, TemporaryNamesAreReserved) {
    const std::string first = directory->GetTempDataTableName(false);
    const std::string second = directory->GetTempDataTableName(false);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(first.size() - 5), "0.DAT");
    // Asking for a name already puts a file on disk, which keeps a later call from handing out the
    // same name.
    EXPECT_TRUE(fs::exists(dir / first));
    EXPECT_TRUE(directory->DataTableExists(first, false));
}

TEST_F(DataTableTest, StampsWrapInsteadOfOverflowing) {
    // Adding 1 to the largest int32 is undefined for signed numbers in C++, so the step has to
    // wrap explicitly.
    EXPECT_EQ(NextUpdateStamp(INT32_MAX), INT32_MIN);
    EXPECT_EQ(NextUpdateStamp(-1), 0);
    Make("BOOKS", 1);
    {
        // Opening for both input and output keeps the existing content; output alone would empty
        // the file. The block closes the stream, so the bytes are on disk before the table is
        // opened.
        std::fstream file(dir / "BOOKS.DAT", std::ios::in | std::ios::out | std::ios::binary);
        // Read as little-endian, these bytes are 0x7FFFFFFF, the largest int32. One flush moves
        // the stamp a single step to 0x80000000.
        const char stamp[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
        file.write(stamp, 4);
    }
    TDataTable* table = Open("BOOKS");
    table->FlushBuffers(false, true, false);
    const FileImage bytes = FileContent(dir / "BOOKS.DAT");
    EXPECT_EQ(le::GetU32(reinterpret_cast<const std::uint8_t*>(bytes.data()), 0), 0x80000000u);
}

// In-memory tables: an image saved back is checked whole first.
class MemoryTableTest : public EngineTest {
protected:
    // Closing an in-memory table does not discard it: the reopen by name finds the record holding
    // 7, which the tests read back as record 1.
    MemoryTableTest() {
        memory = Session().OpenDataDirectory("MEMORY", "");
        EXPECT_EQ(memory->CreateDataTable("T", CountTable(), false, true, table), 0);
        AppendCount(*table, 7);
        EXPECT_EQ(memory->CloseDataTable(table, false), 0);
        EXPECT_EQ(memory->OpenDataTable("T", table, {false, false, true}), 0);
    }

    // "Load" copies out of the table into the caller's buffer, between the begin and end calls.
    // The buffer has 10 spare bytes, and the returned count trims it to what was really copied.
    std::vector<std::uint8_t> Image() {
        table->BeginBufferLoad();
        std::vector<std::uint8_t> image(static_cast<std::size_t>(table->GetBufferSize()) + 10);
        image.resize(static_cast<std::size_t>(table->LoadFromBuffer(image.data(), 0,
                                                                     static_cast<std::int32_t>(image.size()))));
        table->EndBufferLoad();
        return image;
    }

    // "Save" goes the other way and replaces the table's content. All three calls run inside
    // EngineCode, so an error from whichever step comes back as its code, and 0 means the image
    // was accepted.
    std::uint16_t Save(const std::vector<std::uint8_t>& image) {
        return EngineCode([&] {
            table->BeginBufferSave();
            table->SaveToBuffer(image.data(), 0, static_cast<std::int32_t>(image.size()));
            table->EndBufferSave();
        });
    }

    TDataDirectory* memory = nullptr;
    TDataTable* table = nullptr;
};

TEST_F(MemoryTableTest, ImagesRoundTripAndLoadCopiesOnlyWhatRemains) {
    const std::vector<std::uint8_t> image = Image();
    // int32 data length, data, int32 index length, index (no BLOB part).
    const std::int32_t dataLength = le::GetI32(image.data(), 0);
    // The sum is 909, so the index length sits at offset 913 and the whole image has 4 + 909 + 4 +
    // 4096 = 5013 bytes.
    EXPECT_EQ(dataLength, 127 + 768 + 9 + 5);
    EXPECT_EQ(le::GetI32(image.data(), 4 + dataLength), 4096);
    EXPECT_EQ(image.size(), 4u + dataLength + 4u + 4096u);
    table->BeginBufferLoad();
    std::uint8_t tail[64];
    // Starting 3 bytes before the end and asking for 64 yields 3; starting exactly at the end
    // yields 0 and no error.
    EXPECT_EQ(table->LoadFromBuffer(tail, static_cast<std::int32_t>(image.size()) - 3, 64), 3);
    EXPECT_EQ(table->LoadFromBuffer(tail, static_cast<std::int32_t>(image.size()), 64), 0);
    table->EndBufferLoad();

    // The second record is added after the image was taken, so a successful save shows as the
    // count going from 2 back to 1.
    AppendCount(*table, 8);
    table->FlushBuffers(false, true, true);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 2);
    EXPECT_EQ(Save(image), 0);
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 1);
    EXPECT_EQ(CountOf(*table, 1), 7);
}

TEST_F(MemoryTableTest, ABadImageIsRefusedWithTheTableUnchanged) {
    const std::vector<std::uint8_t> good = Image();
    const std::int32_t dataLength = le::GetI32(good.data(), 0);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // Each entry starts from a copy of the good image and breaks one rule. The expected data
    // length is 909, so "length past the end" claims 5909 bytes in an image of 5013.
    const std::vector<Case> cases = {
        {"negative length", [](auto& i) { le::PutI32(i.data(), 0, -5); }},
        {"lengths short of the size", [](auto& i) { i.push_back(0); }},
        {"length past the end", [&](auto& i) { le::PutI32(i.data(), 0, dataLength + 5000); }},
        {"data shorter than a header", [](auto& i) {
             // Both lengths add up to the size of 4204 bytes, so only the 100-byte data part can
             // be the reason for refusal.
             std::vector<std::uint8_t> small(4 + 100 + 4 + 4096, 0);
             le::PutI32(small.data(), 0, 100);
             le::PutI32(small.data(), 104, 4096);
             i = small;
         }},
        {"index not whole pages", [&](auto& i) {
             // One byte is cut off and the stored length lowered to match, so the lengths still
             // agree and only the page rule is broken.
             i.resize(i.size() - 1);
             le::PutI32(i.data(), 4 + dataLength, 4095);
         }},
        {"a BLOB part the table has no BLOB fields for", [](auto& i) {
             // This appends a well-formed third part, a length of 4 and four bytes, so the sizes
             // agree here too.
             i.insert(i.end(), {4, 0, 0, 0, 1, 2, 3, 4});
         }},
        {"a damaged header", [](auto& i) { le::PutU16(i.data(), 4 + 21, 3); }},
    };
    // The cases share one table, so a refused image that changed anything would also upset the
    // cases after it. Comparing the full image and then reading the record shows that the content
    // is intact and the table still usable.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image = good;
        c.damage(image);
        EXPECT_EQ(Save(image), ec::kInvalidMemoryLength) << c.what;
        EXPECT_EQ(Image(), good) << c.what;
        EXPECT_EQ(CountOf(*table, 1), 7) << c.what;
    }
}

TEST_F(MemoryTableTest, AnImageIsRefusedWhileAnotherTableObjectUsesTheFiles) {
    TDataSession* other = nullptr;
    StartDataSession(other);
    // In-memory tables are visible across sessions: this directory finds the same "T" but opens it
    // through its own table object.
    TDataDirectory* otherMemory = other->OpenDataDirectory("MEMORY", "");
    TDataTable* shared = nullptr;
    ASSERT_EQ(otherMemory->OpenDataTable("T", shared, {false, false, true}), 0);
    EXPECT_EQ(Save(Image()), ec::kAccessDenied);
    // Closing the session also releases the table it had open, after which the same kind of save
    // is accepted.
    CloseDataSession(other);
    EXPECT_EQ(Save(Image()), 0);
}

}  // namespace
