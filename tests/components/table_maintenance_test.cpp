// The table dataset's maintenance calls over real tables: what each one
// leaves on disk, its progress, log and data-lost events, and the cases
// that must leave the table as it was (a missing table, a table open
// elsewhere, a stopped progress, a data-lost handler that says stop).
#include "engine/components/veldor_table.h"
#include "engine/storage/data_header.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/record.h"
#include "tests/components/table_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;
namespace pf = veldor::platform;

namespace {

// Adds five rows to PARTS, with IDs 1 to 5 in the order listed. Tests compare the table before and
// after a call through Contents, which reads it with a new dataset and so does not depend on what
// the tested dataset remembers.
class Maintenance : public DataSetTest {
protected:
    void SetUp() override {
        DataSetTest::SetUp();
        // This dataset is local, so it is gone when SetUp ends and the tests start with no cursor
        // on PARTS.
        auto table = Table();
        table->Open();
        // Screw and Washer share the quantity 20 on purpose: they are the duplicates for the
        // unique index and the tie in the descending order.
        const std::pair<const char*, int> rows[] = {{"Nut", 30}, {"bolt", 10}, {"Screw", 20}, {"Washer", 20}, {"Pin", 50}};
        for (const auto& [name, qty] : rows) Add(*table, name, qty);
    }

    // Names in primary-index order and the number of indexes, read afresh.
    std::string Contents(const std::string& name = "PARTS") {
        // The table must be free to open here, so a test that holds it exclusively closes it
        // first.
        auto table = Table(name);
        table->Open();
        return Names(*table) + " " + std::to_string(table->IndexDefs().Count()) + " indexes";
    }

    // Physical record n's ID becomes 0, which a verification reports.
    void DamageRecordID(std::int32_t number) {
        std::int64_t at = 0;
        {
            // The inner block closes the cursor before the file is changed directly underneath the
            // engine.
            auto table = Table();
            table->Open();
            TDataCursor& cursor = *table->Handle();
            // The file holds the header, then one definition for each field, then the records. For
            // record 2 of PARTS the offset is the header, six field definitions and one whole
            // record, plus the place of the ID within a record.
            at = static_cast<std::int64_t>(kDataHeaderSize) +
                 static_cast<std::int64_t>(kFieldDefinitionSize) * cursor.GetFieldCount() +
                 static_cast<std::int64_t>(cursor.GetRecordSize()) * (number - 1) + rco::kRecordId;
        }
        // Opened for reading as well as writing, because writing alone would truncate the file.
        std::fstream file(dir.Path() / "PARTS.DAT", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(at);
        // The length is passed explicitly, as the text consists of zero bytes and would otherwise
        // count as empty.
        file.write("\0\0\0\0", 4);
    }

    // What Contents gives for the untouched table: primary-index order equals the order in which
    // SetUp added the rows.
    static constexpr const char* kAll = "Nut,bolt,Screw,Washer,Pin, 3 indexes";
};

// For cases where it only matters that the call was refused; EngineCode is used where the exact
// code matters. Exceptions other than EDatabaseError pass through.
bool Fails(const std::function<void()>& work) {
    try {
        work();
    } catch (const EDatabaseError&) {
        return true;
    }
    return false;
}

// Each call on the table named by `table`.
const std::pair<const char*, std::function<void(TVELDORTable&)>> kCalls[] = {
    {"DeleteTable", [](TVELDORTable& t) { t.DeleteTable(); }},
    {"RenameTable", [](TVELDORTable& t) { t.RenameTable("OTHER"); }},
    {"EmptyTable", [](TVELDORTable& t) { t.EmptyTable(); }},
    {"OptimizeTable", [](TVELDORTable& t) { t.OptimizeTable("ByName"); }},
    {"RepairTable", [](TVELDORTable& t) { t.RepairTable(); }},
    {"VerifyTable", [](TVELDORTable& t) { t.VerifyTable(); }},
    {"AddIndex", [](TVELDORTable& t) { t.AddIndex("ByBig", "Big", 0); }},
    {"DeleteIndex", [](TVELDORTable& t) { t.DeleteIndex("ByQty"); }},
    {"DeleteAllIndexes", [](TVELDORTable& t) { t.DeleteAllIndexes(); }},
    {"RestructureTable", [](TVELDORTable& t) {
         // Position 4 is Big. No index uses it, so the index list can stay as it is.
         t.RestructureFieldDefs().Delete(4);
         t.RestructureTable(0, 0, 0, 0, false, "", "", 512, -1);
     }},
};

TEST_F(Maintenance, CreatedTableOpensWithItsDefinitions) {
    auto table = Table("NEWONE");
    table->FieldDefs().Add("Code", pf::ftAutoInc);
    table->FieldDefs().Add("Title", pf::ftString, 40);
    table->IndexDefs().Add("", "Code", pf::ixPrimary | pf::ixUnique);
    table->IndexDefs().Add("ByTitle", "Title", pf::ixCaseInsensitive);
    table->CreateTable();
    table->Open();
    EXPECT_EQ(table->FieldCount(), 2u);
    ASSERT_EQ(table->IndexDefs().Count(), 2u);
    EXPECT_EQ(table->IndexDefs().Items(1).Name, "ByTitle");
    table->Append();
    table->FieldByName("Title").SetAsString("kept");
    table->Post();
    // The same call is refused for two different reasons: here because this dataset is open, and
    // after Close because the table exists.
    EXPECT_TRUE(Fails([&] { table->CreateTable(); }));  // open
    table->Close();
    EXPECT_EQ(EngineCode([&] { table->CreateTable(); }), ec::kTableExists);
    table->Open();
    // The row posted before the refused creations is still there, so neither of them replaced the
    // table.
    EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(Maintenance, CopyRenameAndDeleteTheTable) {
    auto table = Table();
    std::uint16_t lastPercent = 0;
    // The handler must receive the very dataset that was asked to copy, and the last percentage
    // reported must be 100.
    table->OnCopyProgress = [&](TVELDORTable& sender, std::int32_t, std::uint16_t percent) {
        EXPECT_EQ(&sender, table.get());
        lastPercent = percent;
    };
    table->CopyTable("COPY");
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(Contents("COPY"), kAll);
    table->Open();  // an open table copies through its own cursor
    table->CopyTable("COPY2");
    table->Close();
    EXPECT_EQ(Contents("COPY2"), kAll);

    auto copy = Table("COPY");
    copy->RenameTable("MOVED");
    // The dataset takes over the new name, which is why the DeleteTable below removes MOVED and
    // not COPY.
    EXPECT_EQ(copy->GetTableName(), "MOVED");
    EXPECT_FALSE(Table("COPY")->Exists());
    EXPECT_EQ(Contents("MOVED"), kAll);
    copy->DeleteTable();
    EXPECT_FALSE(Table("MOVED")->Exists());
    EXPECT_EQ(Contents(), kAll);
}

TEST_F(Maintenance, MissingTableOrTableOpenElsewhere) {
    for (const auto& [name, call] : kCalls) {
        // A new dataset for each call, so that restructure lists or other state left by one call
        // cannot influence the next.
        auto missing = Table("MISSING");
        EXPECT_TRUE(Fails([&] { call(*missing); })) << name;
    }
    // None of the failed calls may have created the table along the way.
    EXPECT_FALSE(Table("MISSING")->Exists());
    auto other = Table();
    // Opened without exclusive use, which is already enough to make each call in the list fail,
    // VerifyTable included.
    other->Open();
    for (const auto& [name, call] : kCalls) {
        auto table = Table();
        EXPECT_TRUE(Fails([&] { call(*table); })) << name;
    }
    // Read through the cursor that stayed open during the refused calls, then once more from a new
    // dataset after it is closed.
    EXPECT_EQ(Names(*other), "Nut,bolt,Screw,Washer,Pin,");
    other->Close();
    EXPECT_EQ(Contents(), kAll);
}

TEST_F(Maintenance, EmptyTableOnTheOpenCursorNeedsExclusiveUse) {
    auto table = Table();
    table->Open();
    // The dataset is open but shares the table. The refusal must leave all five records in place.
    EXPECT_EQ(EngineCode([&] { table->EmptyTable(); }), ec::kMustBeExclusive);
    EXPECT_EQ(table->RecordCount(), 5);
    table->Close();
    // Exclusive use is chosen while the dataset is closed and takes effect with the next Open.
    table->SetExclusive(true);
    table->Open();
    table->EmptyTable();
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_EQ(table->RecordCount(), 0);
    table->Close();
    // No names before the space, but still three indexes: emptying removes the records and keeps
    // the definitions.
    EXPECT_EQ(Contents(), " 3 indexes");
}

TEST_F(Maintenance, IndexesAddedAndDeletedOnOpenAndClosedTables) {
    auto table = Table();
    std::uint16_t lastPercent = 0;
    table->OnIndexProgress = [&](TVELDORTable&, std::int32_t, std::uint16_t percent) { lastPercent = percent; };
    table->AddIndex("ByQtyName", "Qty;Name", pf::ixDescending);  // closed: a temporary cursor
    EXPECT_EQ(lastPercent, 100);
    table->SetExclusive(true);
    table->Open();
    ASSERT_EQ(table->IndexDefs().Count(), 4u);
    table->SetIndexName("ByQtyName");
    // Quantities run 50, 30, 20, 20, 10. The tie at 20 is settled by Name, which is descending
    // too, so Washer comes before Screw.
    EXPECT_EQ(Names(*table), "Pin,Nut,Washer,Screw,bolt,");
    // Reset so that the 100 checked next can only come from the second AddIndex.
    lastPercent = 0;
    table->AddIndex("ByBig", "Big", 0);  // open: the dataset's own cursor
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(table->IndexDefs().Count(), 5u);
    // Adding another index must not change the order the dataset is using.
    EXPECT_EQ(table->GetIndexName(), "ByQtyName");
    // The name is given in another letter case, and it is the index in use; the dataset must drop
    // back to the primary order.
    table->DeleteIndex("byqtyname");
    EXPECT_EQ(table->GetIndexName(), "");
    EXPECT_EQ(table->IndexDefs().Count(), 4u);
    EXPECT_EQ(Names(*table), "Nut,bolt,Screw,Washer,Pin,");
    EXPECT_TRUE(Fails([&] { table->DeleteIndex("NoSuchIndex"); }));
    table->DeleteAllIndexes();
    // The primary index goes as well, leaving the count at 0 and the records untouched.
    EXPECT_EQ(table->IndexDefs().Count(), 0u);
    EXPECT_EQ(table->RecordCount(), 5);
    table->Close();
    EXPECT_EQ(Contents(), "Nut,bolt,Screw,Washer,Pin, 0 indexes");
}

TEST_F(Maintenance, UniqueIndexOverDuplicatesAsksTheDataLostHandler) {
    auto table = Table();
    // No handler: nothing is lost and the index is not made.
    EXPECT_EQ(EngineCode([&] { table->AddIndex("UQty", "Qty", pf::ixUnique); }), ec::kDuplicateKey);
    EXPECT_EQ(Contents(), kAll);
    int asked = 0;
    bool keepGoing = false;
    // Called when a row would be lost. For an index the context is the index name, and go decides
    // whether the work continues without that row.
    table->OnDataLost = [&](TVELDORTable&, TDataLossCause cause, const std::string& context, bool& go, bool&) {
        ++asked;
        EXPECT_EQ(cause, dlKeyViolation);
        EXPECT_EQ(context, "UQty");
        go = keepGoing;
    };
    // A handler that declines gives the same error code as having no handler, after being asked
    // just once.
    EXPECT_EQ(EngineCode([&] { table->AddIndex("UQty", "Qty", pf::ixUnique); }), ec::kDuplicateKey);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Contents(), kAll);
    keepGoing = true;
    // Screw keeps the key 20 and Washer is removed from the table itself, not only left out of the
    // new index, so four names and four indexes remain.
    table->AddIndex("UQty", "Qty", pf::ixUnique);
    EXPECT_EQ(Contents(), "Nut,bolt,Screw,Pin, 4 indexes");  // the second 20 went
}

TEST_F(Maintenance, StoppedProgressLeavesTheTableAsItWas) {
    auto table = Table();
    // Throws from the second step on, when part of the work is already done, so each call has to
    // undo something. The exception must reach the caller with its own type.
    const auto stop = [](TVELDORTable&, std::int32_t current, std::uint16_t) {
        if (current >= 2) throw std::runtime_error("stopped");
    };
    table->OnOptimizeProgress = stop;
    EXPECT_THROW(table->OptimizeTable("ByName"), std::runtime_error);
    table->OnIndexProgress = stop;
    EXPECT_THROW(table->AddIndex("ByBig", "Big", 0), std::runtime_error);
    table->OnRestructureProgress = stop;
    // This edit stays in the dataset's list after the stopped call. The unstopped RestructureTable
    // further down relies on it and does not set the size again.
    table->RestructureFieldDefs().Find("Name")->Size = 20;
    EXPECT_THROW(table->RestructureTable(0, 0, 0, 0, false, "", "", 512, -1), std::runtime_error);
    table->OnCopyProgress = stop;
    EXPECT_THROW(table->CopyTable("COPY"), std::runtime_error);
    // The copy must not leave partial data, index or blob files behind.
    for (const char* file : {"COPY.DAT", "COPY.IDX", "COPY.BLB"})
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / file)) << file;
    EXPECT_EQ(Contents(), kAll);
    // A second dataset reads the lists from the table itself, where Name still has size 10; the
    // first one still holds the edited 20.
    auto check = Table();
    EXPECT_EQ(check->RestructureFieldDefs().Items(1).Size, 10);

    // Unstopped, the same calls complete and report 100 percent.
    std::uint16_t lastPercent = 0;
    const auto follow = [&](TVELDORTable&, std::int32_t, std::uint16_t percent) { lastPercent = percent; };
    table->OnOptimizeProgress = follow;
    // Ordering the records by ByName does not show in Contents, which reads by the primary index.
    table->OptimizeTable("ByName");
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(Contents(), kAll);
    lastPercent = 0;
    table->OnRestructureProgress = follow;
    table->RestructureTable(0, 0, 0, 0, false, "", "", 512, -1);
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(Table()->RestructureFieldDefs().Items(1).Size, 20);
    EXPECT_EQ(Contents(), kAll);
}

TEST_F(Maintenance, RestructureDroppingAFieldAsksTheDataLostHandler) {
    auto table = Table();
    table->RestructureFieldDefs().Delete(table->RestructureFieldDefs().IndexOf("Qty"));
    // The index over Qty is removed along with its field, so that no remaining index refers to a
    // field that is gone.
    table->RestructureIndexDefs().Delete(table->RestructureIndexDefs().IndexOf("ByQty"));
    // No handler: the loss is an error naming the field, and nothing changed.
    EXPECT_EQ(EngineCode([&] { table->RestructureTable(0, 0, 0, 0, false, "", "", 512, -1); }),
              ec::kInvalidFieldDefinition);
    EXPECT_EQ(Contents(), kAll);
    std::vector<TDataLossCause> causes;
    bool keepGoing = false;
    table->OnDataLost = [&](TVELDORTable&, TDataLossCause cause, const std::string&, bool& go, bool& stopAsking) {
        causes.push_back(cause);
        go = keepGoing;
        stopAsking = keepGoing;
    };
    // The deletions are still in the lists after the error above. With a handler that says stop,
    // the call returns without an error, unlike the case with no handler.
    table->RestructureTable(0, 0, 0, 0, false, "", "", 512, -1);
    ASSERT_EQ(causes.size(), 1u);
    EXPECT_EQ(causes[0], dlFieldDeletion);
    EXPECT_EQ(Contents(), kAll);  // said stop: nothing changed
    keepGoing = true;
    // The deletions are entered again because the lists are read afresh from the table once a
    // restructure has returned, and Qty is still there.
    table->RestructureFieldDefs().Delete(table->RestructureFieldDefs().IndexOf("Qty"));
    table->RestructureIndexDefs().Delete(table->RestructureIndexDefs().IndexOf("ByQty"));
    table->RestructureTable(0, 0, 0, 0, false, "", "", 512, -1);
    EXPECT_EQ(causes.size(), 2u);  // asked once, then not again
    table->Open();
    EXPECT_EQ(table->FindField("Qty"), nullptr);
    EXPECT_EQ(Names(*table), "Nut,bolt,Screw,Washer,Pin,");
    // Three indexes less ByQty.
    EXPECT_EQ(table->IndexDefs().Count(), 2u);
}

TEST_F(Maintenance, VerifyRepairAndUpgradeLog) {
    auto table = Table();
    std::vector<std::string> lines;
    table->OnRepairLog = [&](TVELDORTable&, const std::string& line) { lines.push_back(line); };
    // Verification reports through the repair log as well, so one handler serves both calls.
    EXPECT_TRUE(table->VerifyTable());
    EXPECT_EQ(lines.size(), 2u);  // started, completed
    // Physical record 2 is bolt, the second row added.
    DamageRecordID(2);
    lines.clear();
    EXPECT_FALSE(table->VerifyTable());
    EXPECT_GT(lines.size(), 2u);
    // The largest ID left is 5, so bolt gets a later one and moves to the end of the primary
    // order.
    table->RepairTable();
    EXPECT_TRUE(table->VerifyTable());
    EXPECT_EQ(Contents(), "Nut,Screw,Washer,Pin,bolt, 3 indexes");  // a fresh ID after the largest

    std::vector<std::string> upgrade;
    table->OnUpgradeLog = [&](TVELDORTable&, const std::string& line) { upgrade.push_back(line); };
    // The table is already current, so the upgrade only logs a single line saying so.
    table->UpgradeTable();
    ASSERT_EQ(upgrade.size(), 1u);
    EXPECT_NE(upgrade[0].find("already at the highest table version"), std::string::npos) << upgrade[0];
}

}  // namespace
