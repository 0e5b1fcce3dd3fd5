// Datasets in two sessions on one table, each session used by its own
// thread as two connections use theirs; and a database's before-change hook
// opening a transaction at a dataset's first change.
#include "engine/components/veldor_session.h"
#include "engine/components/veldor_table.h"
#include "tests/components/table_fixture.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::TVariant;

namespace {

// Appends per thread; the whole table gets twice as many.
constexpr int kAppendsPerThread = 10000;
constexpr std::uint16_t kLockWaitMs = 5;

// What the driver makes for a connection: a session and a database of its own.
struct OwnConnection {
    explicit OwnConnection(const std::string& name, const std::string& directory)
        : session(std::make_unique<TVELDORSession>()), database(std::make_unique<TVELDORDatabase>(session.get())) {
        session->SetSessionName(name);
        // Short waits between lock retries keep the two writers moving.
        session->SetLockWaitTime(kLockWaitMs);
        database->SetDatabaseName(name);
        database->SetDirectory(directory);
        database->Open();
    }
    std::unique_ptr<TVELDORTable> Table() const {
        auto table = std::make_unique<TVELDORTable>();
        table->SetSessionName(session->GetSessionName());
        table->SetDatabaseName(database->GetDatabaseName());
        table->SetTableName("PARTS");
        return table;
    }
    std::unique_ptr<TVELDORSession> session;
    std::unique_ptr<TVELDORDatabase> database;
};

using DataSetSharing = DataSetTest;

TEST_F(DataSetSharing, TwoThreadsAppendThroughTheirOwnSessions) {
    std::atomic<int> failures{0};
    std::string firstError;
    const auto work = [&](const std::string& prefix) {
        try {
            OwnConnection connection("VELDOR_" + prefix, dir.Path().string());
            auto table = connection.Table();
            table->Open();
            for (int i = 1; i <= kAppendsPerThread; ++i) {
                table->Append();
                table->FieldByName("Name").SetAsString(prefix + std::to_string(i));
                table->FieldByName("Qty").SetAsInteger(i);
                table->Post();
            }
        } catch (const std::exception& error) {
            if (failures++ == 0) firstError = error.what();
        }
    };
    std::thread a(work, "A");
    std::thread b(work, "B");
    a.join();
    b.join();
    ASSERT_EQ(failures.load(), 0) << firstError;
    auto table = Table();
    table->Open();
    EXPECT_EQ(table->RecordCount(), 2 * kAppendsPerThread);
    table->SetIndexName("ByName");
    EXPECT_TRUE(table->FindKey({TVariant{std::string("A" + std::to_string(kAppendsPerThread))}}));
    EXPECT_TRUE(table->FindKey({TVariant{std::string("B1")}}));
    table->Last();
    EXPECT_EQ(table->RecNo(), 2 * kAppendsPerThread);
}

// Autocommit off in the driver: the first change starts the transaction,
// later changes find it open, and a rollback takes them all back.
TEST_F(DataSetSharing, TheFirstChangeStartsTheTransaction) {
    int asked = 0;
    database.BeforeChange = [&](TVELDORDatabase& sender) {
        ++asked;
        if (!sender.InTransaction()) sender.StartTransaction();
    };
    auto table = Table();
    table->Open();
    EXPECT_FALSE(database.InTransaction());
    Add(*table, "Dropped", 1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(database.InTransaction());
    table->Edit();
    table->FieldByName("Qty").SetAsInteger(5);
    table->Post();
    Add(*table, "Also", 2);
    EXPECT_EQ(asked, 3);
    database.Rollback();
    table->Close();
    table->Open();
    EXPECT_TRUE(table->IsEmpty());
}

// Records a dataset appends inside a transaction survive the commit (the
// dataset moves between append and commit, which once dropped them).
TEST_F(DataSetSharing, CommitKeepsTheChanges) {
    database.BeforeChange = [](TVELDORDatabase& sender) {
        if (!sender.InTransaction()) sender.StartTransaction();
    };
    auto table = Table();
    table->Open();
    Add(*table, "Kept", 1);
    database.Commit();
    table->Close();
    table->Open();
    EXPECT_EQ(Names(*table), "Kept,");
}

TEST_F(DataSetSharing, ClosingTheDatabaseClosesItsDataSets) {
    auto table = Table();
    table->Open();
    EXPECT_EQ(database.DataSetCount(), 1u);
    database.Close();
    EXPECT_FALSE(table->GetActive());
    EXPECT_EQ(database.DataSetCount(), 0u);
}

}  // namespace
