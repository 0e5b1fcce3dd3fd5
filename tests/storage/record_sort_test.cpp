// The physical record sort: orders, collation, distinct and grouping, ties
// by record ID, deleted records, scrambled tables, and the external sort
// with its runs merged in passes through a bounded number of open files.
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/little_endian.h"
#include "engine/storage/support_functions.h"
#include "tests/storage/fake_table.h"
#include "tests/storage/file_test_util.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The slots follow the nine bytes each record starts with: a flag byte, the record number at 1 and
// the record ID at 5. The offsets must agree with what LayOutFields gives for the fields in
// Fields(): 9 + 12 puts Num at 21, and 21 + 5 puts Price at 26.
constexpr std::size_t kName = 9;    // string 10: flag + 11 bytes
constexpr std::size_t kNum = 21;    // integer: flag + 4 bytes
constexpr std::size_t kPrice = 26;  // float: flag + 8 bytes

// Only the name can be null. Add marks Num and Price as filled in every row, so a price left out
// is stored as 0 and not as null.
struct Row {
    const char* name;  // nullptr: null
    std::int32_t num;
    double price = 0;
};

// Keeps the last active record count passed to the table, so a test can see what the sort
// announced. The -1 stands until a first call and can't be mistaken for a real count.
class SortTable : public FakeTable {
public:
    void SetActiveRecordCount(std::int32_t count) override { activeCount = count; }
    std::int32_t activeCount = -1;
};

// A test creates a file, adds rows, sorts, and reads the result back as record IDs. IDs follow the
// order of adding, from 1, so the expected lists name rows by where they stood before the sort.
class RecordSortTest : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir / "RESULT.DAT"; }

    // The order here gives the positions that SortField takes: 1 is Name, 2 is Num, 3 is Price.
    std::vector<TFieldDefinition> Fields() const {
        std::vector<TFieldDefinition> fields = {MakeField("Name", fldString, 10),
                                                MakeField("Num", fldInteger),
                                                MakeField("Price", fldFloat)};
        LayOutFields(fields);
        return fields;
    }

    void Create(std::int16_t language = 0, bool encrypted = false) {
        // The new object takes the place of the last one on the same path, so a test can start
        // over. The table object stays, and with it the activeCount of an earlier sort.
        file = std::make_unique<TDataFile>(&table);
        file->SetFileName(Path().string());
        TDataFileCreateParams params;
        params.fields = Fields();
        params.languageId = language;
        params.encrypted = encrypted;
        file->CreateDataFile(params);
    }

    void Add(const Row& row) {
        TRecord* record = nullptr;
        // Asking for the header's next record number appends a record. A failed assertion leaves
        // only Add, and the calling test goes on.
        ASSERT_TRUE(file->GetRecord(nullptr, file->GetHeader().GetNextRecord(), false, false, 1,
                                    record));
        record->Initialize(true);
        std::uint8_t* r = record->GetRecordBufferPtr();
        if (row.name != nullptr) {
            r[kName] = 1;
            // At most 10 characters go into the 11 bytes of the value, which leaves the last one
            // for the terminating zero that the string comparisons further down rely on.
            std::strncpy(reinterpret_cast<char*>(r + kName + 1), row.name, 10);
        }
        r[kNum] = 1;
        le::PutI32(r, kNum + 1, row.num);
        r[kPrice] = 1;
        le::PutF64(r, kPrice + 1, row.price);
        // The values went in through the raw buffer pointer, so the record is marked as changed by
        // hand before it is put back.
        record->SetModified(true);
        file->PutRecord(record);
    }

    // Must run before the file is read from outside the engine, as ReadFile does: sorted records
    // and the header may still be in memory only.
    void Save() {
        file->FlushRecordBuffers();
        file->WriteFields();
        file->WriteHeader(false);
    }

    // Writes everything and reopens with an empty cache: the next sort is external.
    void Reopen() {
        Save();
        // Saving comes first because the old object, and the records cached in it, go away with
        // this assignment.
        file = std::make_unique<TDataFile>(&table);
        file->SetFileName(Path().string());
        file->OpenFile();
    }

    TFieldDefinition SortField(std::uint16_t position, bool descending = false) const {
        // This is a copy of the file's definition, so the descending mark set on it reaches the
        // request and leaves the file's own field as it was.
        TFieldDefinition field = file->GetFieldDefinitionByPos(position);
        SetSortDescending(field, descending);
        return field;
    }

    TSortRequest Request(std::vector<TFieldDefinition> fields) const {
        TSortRequest request;
        request.fields = std::move(fields);
        // Run files get a directory apart from the table's, so that FilesIn can count them without
        // meeting the data file.
        request.privateDirectory = privateDir.Path().string();
        return request;
    }

    // Record IDs in physical order, after the sort reached the disk.
    std::vector<std::int32_t> Ids() {
        // Replaces the file object, so whatever a test wants from the old one, such as its sort
        // statistics, has to be read before this call.
        Reopen();
        std::vector<std::int32_t> ids;
        for (std::int32_t n = 1; n <= file->GetPhysicalRecordsUsed(); ++n) {
            TRecordHold hold(*file, n);
            EXPECT_FALSE(hold->GetIsDeleted());
            // A sorted record must carry the number of its new place, while its record ID still
            // tells which row it was.
            EXPECT_EQ(le::GetI32(hold->GetRecordBufferPtr(), 1), n);
            ids.push_back(hold->GetRecordID());
        }
        return ids;
    }

    std::int32_t Num(std::int32_t number) {
        TRecordHold hold(*file, number);
        return le::GetI32(hold->GetRecordBufferPtr(), kNum + 1);
    }

    // Members are destroyed from the last to the first: the file goes before the table it points
    // to and before the directories its files are in.
    TSupportFunctionsScope support;
    TempDir dir;
    TempDir privateDir;
    SortTable table;
    std::unique_ptr<TDataFile> file;
};

// Counts the entries directly in the directory, without going into subdirectories; 0 after a sort
// means that no run file was left.
std::size_t FilesIn(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path),
                                                  std::filesystem::directory_iterator()));
}

TEST_F(RecordSortTest, AscendingDescendingAndMixedWithTiesByRecordId) {
    const std::vector<Row> rows = {{"b", 5}, {"a", 3}, {"b", 9}, {"a", 3}, {"c", 1}, {"b", 3}};
    struct Case {
        std::vector<std::pair<std::uint16_t, bool>> fields;
        std::vector<std::int32_t> ids;
    };
    // By Num descending the values run 9, 5, 3, 3, 3, 1. The three rows with 3 come as IDs 2, 4, 6
    // in this case too: descending turns the values round but not the order of ties.
    const std::vector<Case> cases = {
        {{{2, false}}, {5, 2, 4, 6, 1, 3}},
        {{{2, true}}, {3, 1, 2, 4, 6, 5}},
        {{{1, false}, {2, true}}, {2, 4, 3, 1, 6, 5}},
        {{{1, true}, {2, false}}, {5, 6, 1, 3, 2, 4}},
    };
    for (const Case& c : cases) {
        // A fresh file for each case makes the IDs start at 1 again and keeps the rows in the
        // cache, which the in-memory check below needs.
        Create();
        for (const Row& row : rows) Add(row);
        std::vector<TFieldDefinition> fields;
        for (auto [position, descending] : c.fields) fields.push_back(SortField(position, descending));
        file->SortRecordBuffers(Request(fields));
        EXPECT_TRUE(file->GetSortStatistics().inMemory);
        EXPECT_EQ(Ids(), c.ids);
    }
}

TEST_F(RecordSortTest, NullsSortFirstAscendingAndLastDescending) {
    Create();
    Add({"b", 1});
    Add({nullptr, 2});
    Add({"a", 3});
    file->SortRecordBuffers(Request({SortField(1)}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{2, 3, 1}));
    file->SortRecordBuffers(Request({SortField(1, true)}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 3, 2}));
}

TEST_F(RecordSortTest, FloatsAndNegativeNumbersInValueOrder) {
    Create();
    // The sign is what matters here: the raw bits of a negative double, taken as an unsigned
    // number, are larger than those of a positive one, so a key of plain bits would put -2.0
    // behind 100.0.
    for (const double price : {1.5, -2.0, 0.0, -0.5, 100.0}) Add({"x", 0, price});
    file->SortRecordBuffers(Request({SortField(3)}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{2, 4, 3, 1, 5}));
}

TEST_F(RecordSortTest, LanguageCollationOrdersStringsAndDescendingReverses) {
    Create(0x0409);
    // With collation \xC4 weighs like an A, so "pf" against "pp" puts ID 3 before "apple", and
    // case doesn't pull "Zebra" forward. As bytes, Z (0x5A) comes before a (0x61) and 0xC4 after
    // both, which gives 1, 2, 4, 3.
    for (const char* name : {"Zebra", "apple", "\xC4pfel", "banana"}) Add({name, 0});
    file->SortRecordBuffers(Request({SortField(1)}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{3, 2, 4, 1}));
    file->SortRecordBuffers(Request({SortField(1, true)}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 4, 2, 3}));
    // Without a language the same names sort as bytes.
    Create(0);
    for (const char* name : {"Zebra", "apple", "\xC4pfel", "banana"}) Add({name, 0});
    file->SortRecordBuffers(Request({SortField(1)}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 4, 3}));
}

TEST_F(RecordSortTest, CaseInsensitiveSortTreatsCaseAsEqualForDistinct) {
    Create();
    for (const char* name : {"b", "A", "a", "B"}) Add({name, 0});
    TSortRequest request = Request({SortField(1)});
    request.caseInsensitive = true;
    request.distinct = true;
    file->SortRecordBuffers(request);
    // "A" and "a" are one value, as are "b" and "B". Each keeps its lowest ID: 2 for the first, 1
    // for the second.
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(RecordSortTest, DistinctKeepsTheFirstByRecordIdAndCutsTheFile) {
    Create();
    for (const Row& row : std::vector<Row>{{"b", 2}, {"a", 1}, {"b", 2}, {"b", 2}, {"c", 3}}) Add(row);
    TSortRequest request = Request({SortField(2)});
    request.distinct = true;
    file->SortRecordBuffers(request);
    EXPECT_EQ(table.activeCount, 3);
    // Three distinct values of Num remain, so the next free number drops from 6 to 4.
    EXPECT_EQ(file->GetHeader().GetNextRecord(), 4);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{2, 1, 5}));
    // Runs after Ids, which has written everything. The size leaves no room for the two dropped
    // records, so the file must really be cut and not just its header changed.
    EXPECT_EQ(std::filesystem::file_size(Path()),
              kDataHeaderSize + 3 * kFieldDefinitionSize + 3u * file->GetRecordSize());
}

TEST_F(RecordSortTest, GroupsAreAccumulatedFinishedAndFiltered) {
    Create();
    for (const Row& row : std::vector<Row>{
             {"a", 1}, {"c", 7}, {"b", 5}, {"a", 2}, {"c", 8}, {"d", 4}}) Add(row);
    TSortRequest request = Request({SortField(1)});
    int finished = 0;
    // The row starts out as the group's first record, so that call adds nothing. Group "a" begins
    // with 1 and adds 2 from its second record.
    request.accumulate = [](void*, bool first, const std::uint8_t* source, std::uint8_t* row) {
        if (!first) le::PutI32(row, kNum + 1, le::GetI32(row, kNum + 1) + le::GetI32(source, kNum + 1));
        return true;
    };
    request.finish = [&finished](void*, bool, const std::uint8_t*, std::uint8_t* row) {
        ++finished;
        le::PutI32(row, kNum + 1, le::GetI32(row, kNum + 1) * 10);
        return true;
    };
    // Group "b" is dropped; "c" takes its place as the second row.
    request.keep = [](void*, bool, const std::uint8_t*, std::uint8_t* row) {
        return row[kName + 1] != 'b';
    };
    file->SortRecordBuffers(request);
    // One call per group, the dropped "b" among them: keep turns a group away without sparing it
    // the finish call.
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 6}));
    EXPECT_EQ(Num(1), 30);
    // Group "c" adds up to 7 + 8 = 15 and finish multiplies it by 10. A finish that ran before the
    // last record was added would give another number.
    EXPECT_EQ(Num(2), 150);
    EXPECT_EQ(Num(3), 40);
}

TEST_F(RecordSortTest, DeletedRecordsAreDroppedAndTheFreeChainEmptied) {
    Create();
    for (std::int32_t i = 0; i < 5; ++i) Add({"x", 5 - i});
    for (const std::int32_t number : {2, 4}) {
        TRecordHold hold(*file, number);
        file->SetNextFreeRecord(hold.Get());
    }
    // The record freed last heads the chain, so freeing 2 and then 4 leaves 4 in front.
    ASSERT_EQ(file->GetHeader().GetFirstFreeRecord(), 4);
    file->SortRecordBuffers(Request({SortField(2)}));
    EXPECT_EQ(file->GetHeader().GetFirstFreeRecord(), 0);
    EXPECT_EQ(table.activeCount, 3);
    // Num went in as 5, 4, 3, 2, 1 for IDs 1 to 5. Without IDs 2 and 4 the values 5, 3, 1 remain,
    // and ascending order turns the IDs round.
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{5, 3, 1}));
    // The same from disk through the external sort.
    Create();
    for (std::int32_t i = 0; i < 5; ++i) Add({"x", 5 - i});
    for (const std::int32_t number : {2, 4}) {
        TRecordHold hold(*file, number);
        file->SetNextFreeRecord(hold.Get());
    }
    Reopen();
    TSortRequest request = Request({SortField(2)});
    // Three live records don't fit into a run of two, so the external sort has more than one run
    // to merge.
    request.runRecords = 2;
    file->SortRecordBuffers(request);
    EXPECT_FALSE(file->GetSortStatistics().inMemory);
    EXPECT_EQ(file->GetHeader().GetFirstFreeRecord(), 0);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{5, 3, 1}));
}

// The external sort gives the same file as the in-memory sort, merging runs
// in passes with at most fan-in + 1 run files open and none left behind.
class ExternalSortTest : public RecordSortTest, public ::testing::WithParamInterface<bool> {
protected:
    void Fill(std::int32_t count, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::int32_t> value(-50, 50);
        const char* names[] = {"pear", "fig", "kiwi", "lime"};
        // The braces fix the order of the random draws, as list elements are evaluated from left
        // to right. Together with the same seed this makes two calls to Fill add identical rows.
        // Four names and 101 values of Num give 404 pairs, so 1500 rows must contain ties.
        for (std::int32_t i = 0; i < count; ++i)
            Add({names[random() % 4], value(random), static_cast<double>(value(random))});
    }
};

TEST_P(ExternalSortTest, SameResultAsInMemoryWithBoundedOpenFiles) {
    const bool encrypted = GetParam();
    const std::int32_t count = 1500;
    Create(0, encrypted);
    Fill(count, 7);
    // The in-memory sort needs every record in the cache; with fewer, the reference image would
    // come from the external sort itself.
    ASSERT_EQ(file->GetCachedRecordCount(), static_cast<std::size_t>(count));
    TSortRequest request = Request({SortField(1), SortField(2, true)});
    file->SortRecordBuffers(request);
    EXPECT_TRUE(file->GetSortStatistics().inMemory);
    Save();
    const std::string inMemory = ReadFile(Path());

    Create(0, encrypted);
    Fill(count, 7);
    Reopen();
    // 1500 records in runs of 10 make the 150 runs expected below. Merging by four leaves 2, 1, 1
    // and 2 runs on the levels, six in all, and one merge of three brings them to four.
    request.runRecords = 10;
    request.mergeFanIn = 4;
    file->SortRecordBuffers(request);
    const TSortStatistics& statistics = file->GetSortStatistics();
    EXPECT_FALSE(statistics.inMemory);
    EXPECT_EQ(statistics.runs, 150u);
    // 37 + 9 + 2 merges as levels fill, 1 to bring the rest down to 4.
    EXPECT_EQ(statistics.merges, 49u);
    EXPECT_LE(statistics.mostOpenRunFiles, 5u);
    EXPECT_LE(statistics.mostRunFiles, 14u);
    EXPECT_EQ(FilesIn(privateDir.Path()), 0u);
    Save();
    // Byte for byte but for the header's stamp and time of writing.
    const std::string external = ReadFile(Path());
    ASSERT_EQ(external.size(), inMemory.size());
    EXPECT_EQ(external.substr(kDataHeaderSize), inMemory.substr(kDataHeaderSize));
    // A budget that takes the whole table sorts it without run files.
    Create(0, encrypted);
    Fill(count, 7);
    Reopen();
    request.runRecords = static_cast<std::uint32_t>(count);
    file->SortRecordBuffers(request);
    EXPECT_EQ(file->GetSortStatistics().runs, 0u);
    EXPECT_EQ(file->GetSortStatistics().mostRunFiles, 0u);
    Save();
    EXPECT_EQ(ReadFile(Path()).substr(kDataHeaderSize), inMemory.substr(kDataHeaderSize));
    Reopen();
    // Checks the order itself, pair by pair, since equal files would only show that the sorts
    // agree. Names must not fall, and within a name Num must not rise, as it is sorted descending.
    for (std::int32_t n = 2; n <= count; ++n) {
        TRecordHold previous(*file, n - 1);
        TRecordHold current(*file, n);
        const std::uint8_t* a = previous->GetRecordBufferPtr();
        const std::uint8_t* b = current->GetRecordBufferPtr();
        const int names = std::strcmp(reinterpret_cast<const char*>(a + kName + 1),
                                      reinterpret_cast<const char*>(b + kName + 1));
        ASSERT_LE(names, 0) << n;
        if (names == 0) {
            ASSERT_GE(le::GetI32(a, kNum + 1), le::GetI32(b, kNum + 1)) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plain, ExternalSortTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Encrypted, ExternalSortTest, ::testing::Values(true));

TEST_F(RecordSortTest, FailedSortLeavesNoRunFileBehind) {
    Create();
    for (std::int32_t i = 0; i < 100; ++i) Add({"x", i % 7});
    Reopen();
    TSortRequest request = Request({SortField(2)});
    request.runRecords = 8;
    request.mergeFanIn = 3;
    // The return type has to be written out: the body has no return statement, so the lambda would
    // otherwise return void. The error comes with the very first call, when the 100 records have
    // been bound for 13 runs of at most 8.
    request.accumulate = [](void*, bool, const std::uint8_t*, std::uint8_t*) -> bool {
        RaiseError(ec::kFilterError);
    };
    EXPECT_EQ(EngineErrorOf([&] { file->SortRecordBuffers(request); }), ec::kFilterError);
    EXPECT_EQ(FilesIn(privateDir.Path()), 0u);
    // The key size is back at 0 as well, so the failed sort leaves no key state in the file
    // object.
    EXPECT_EQ(file->GetSortKeySize(), 0u);
}

TEST_F(RecordSortTest, SortFieldsOutsideTheRecordAreRefused) {
    Create();
    Add({"x", 1});
    TFieldDefinition field = SortField(2);
    // Only the request's copy gets the offset far behind the record's end; the file's own
    // definition stays valid.
    field.SetOffset(60000);
    EXPECT_EQ(EngineErrorOf([&] { file->SortRecordBuffers(Request({field})); }),
              ec::kInvalidField);
    EXPECT_EQ(EngineErrorOf([&] { file->SortRecordBuffers(Request({})); }), ec::kFieldLimits);
}

// The full-size run: VELDOR_LONG_TESTS=1 storage_test --gtest_filter='*ThreeMillion*'
TEST_F(RecordSortTest, ThreeMillionRecordsExternallyOnDemand) {
    if (std::getenv("VELDOR_LONG_TESTS") == nullptr) GTEST_SKIP() << "set VELDOR_LONG_TESTS=1";
    const std::int32_t count = 3'000'000;
    Create();
    std::mt19937 random(3);
    for (std::int32_t i = 0; i < count; ++i) {
        Add({"n", static_cast<std::int32_t>(random() % 1'000'000)});
        // Writes the added records out in batches, not all three million at once in Reopen.
        if (i % 8000 == 0) file->FlushRecordBuffers();
    }
    Reopen();
    TSortRequest request = Request({SortField(2)});
    request.runRecords = 1000;  // a small memory budget: 3000 runs
    request.mergeFanIn = 16;
    file->SortRecordBuffers(request);
    const TSortStatistics& statistics = file->GetSortStatistics();
    std::printf("runs %u, merges %u, most run files %u, most open run files %u\n",
                statistics.runs, statistics.merges, statistics.mostRunFiles,
                statistics.mostOpenRunFiles);
    EXPECT_EQ(statistics.runs, 3000u);
    EXPECT_LE(statistics.mostOpenRunFiles, 17u);
    EXPECT_LE(statistics.mostRunFiles, 4u * 16u);
    EXPECT_EQ(FilesIn(privateDir.Path()), 0u);
    Reopen();
    // The lowest possible value lets the first record pass. Equal neighbours are allowed, as three
    // million records share one million values.
    std::int32_t last = INT32_MIN;
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::int32_t value = Num(n);
        ASSERT_LE(last, value) << n;
        last = value;
    }
}

}  // namespace
