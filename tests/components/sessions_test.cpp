// Sessions and databases: names, settings, the shared session lock across
// threads, passwords through the session, and transactions over a database.
#include "engine/components/component_messages.h"
#include "engine/components/password_dialog_model.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session.h"
#include "engine/components/veldor_session_list.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/error_codes.h"
#include "platform/data/database_error.h"
#include "tests/storage/table_test_util.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;
using veldor::platform::EDatabaseError;

namespace {

// Drives sessions, databases and engine tables through the component classes, with a separate
// directory object for each test. Message turns a raised EDatabaseError into its text, so refusals
// can be compared as strings. MakeTable, Append and RecordsOf go below the components to the
// engine handle to create, fill and count tables, which needs an open database. Databases given no
// session use the Default one, reached through the session list that the tests share. In the
// threaded tests each worker runs with a session of its own.
std::string Message(const std::function<void()>& work) {
    try {
        work();
    } catch (const EDatabaseError& error) {
        return error.what();
    }
    return "(no error)";
}

TVELDORSession& DefaultSession() {
    return TVELDORSessionList::Instance().DefaultSession();
}

// Creation hands back an open table, so it is closed again before the test goes on. An empty
// password means an unencrypted table. The ASSERTs leave only this helper when they fail, not the
// calling test.
void MakeTable(TVELDORDatabase& database, const std::string& name,
               const std::string& password = {}) {
    TTableDefinition definition = CountTable();
    definition.data.password = password;
    definition.data.encrypted = !password.empty();
    TDataTable* table = nullptr;
    ASSERT_EQ(database.Handle()->CreateDataTable(name, definition, false, false, table), 0);
    ASSERT_EQ(database.Handle()->CloseDataTable(table, false), 0);
}

// Opens the table afresh, runs change detection before reading the count so that records written
// by other sessions are included, and closes it again. It uses EXPECT because ASSERT works only in
// functions that return void.
std::int32_t RecordsOf(TVELDORDatabase& database, const std::string& name) {
    TDataTable* table = nullptr;
    EXPECT_EQ(database.Handle()->OpenDataTable(name, table, {}), 0);
    table->PerformChangeDetection();
    const std::int32_t records = table->DataFile().GetPhysicalRecordsUsed();
    EXPECT_EQ(database.Handle()->CloseDataTable(table, false), 0);
    return records;
}

// Append and flush both happen under the write lock. Flushing after the unlock would let another
// session take the lock and append on top of a state that does not yet hold this record.
void Append(TDataTable& table, std::int32_t value) {
    table.WriteLockTable();
    AppendCount(table, value);
    table.FlushBuffers(false, true, true);
    table.WriteUnlockTable();
}

class Sessions : public ::testing::Test {
protected:
    // A new fixture object is built for each test. Databases local to a test body are destroyed
    // before this member, so they let go of the directory first.
    TempDir dir;
};

TEST_F(Sessions, DefaultsAndTheDefaultSession) {
    EXPECT_EQ(DefaultSession().GetSessionName(), "Default");
    // The default session holds slot 0 of the list.
    EXPECT_EQ(TVELDORSessionList::Instance().Sessions(0), &DefaultSession());
    TVELDORSession session;
    EXPECT_EQ(session.GetLockRetryCount(), 15);
    EXPECT_EQ(session.GetLockWaitTime(), 100);
    EXPECT_EQ(session.GetSortID(), 0);
    EXPECT_STREQ(session.GetEngineVersion(), "2.06");
    EXPECT_FALSE(session.GetKeepConnections());
    // A sort set while inactive is dropped; settings of an active session
    // reach its engine session at once.
    session.SetSortID(3);
    EXPECT_EQ(session.GetSortID(), 0);
    // Opening needs a name, and a new session has none.
    EXPECT_EQ(Message([&] { session.Open(); }), "Session name is missing.");
    session.SetSessionName("Reports");
    // Unlike the sort, a wait time set before Open is kept and handed to the engine session when
    // it opens.
    session.SetLockWaitTime(250);
    session.Open();
    EXPECT_EQ(session.Handle()->LockWaitTime, 250);
    // The session is active from here on, so both setters must show in the handle without a
    // reopen.
    session.SetLockRetryCount(3);
    session.SetSortID(2);
    EXPECT_EQ(session.Handle()->LockRetryCount, 3);
    EXPECT_EQ(session.Handle()->SortID, 2);
    // A named session gets its own engine session instead of sharing the default one.
    EXPECT_NE(session.Handle(), &GetDefaultDataSession());
}

TEST_F(Sessions, SessionNames) {
    TVELDORSession first;
    first.SetSessionName("Sales");
    TVELDORSession second;
    // Session names clash without regard to case, and the message quotes the name as it was asked
    // for.
    EXPECT_EQ(Message([&] { second.SetSessionName("SALES"); }),
              "Session name SALES already exists.");
    EXPECT_EQ(TVELDORSessionList::Instance().FindSession("sales"), &first);
    // An empty name stands for the default session; an unknown one makes GetSessionByName throw.
    EXPECT_EQ(TVELDORSessionList::Instance().FindSession(""), &DefaultSession());
    EXPECT_EQ(Message([] { TVELDORSessionList::Instance().GetSessionByName("Nope"); }),
              "Session name Nope is not valid.");
    // The name can be changed only while the session is inactive.
    first.Open();
    EXPECT_EQ(Message([&] { first.SetSessionName("Other"); }),
              "Cannot perform this operation on an active session.");
}

TEST_F(Sessions, AutoNamesTakeTheLowestFreeNumber) {
    // Owners are told apart by address alone. Their values are equal and do not matter; three
    // separate objects give three owners.
    const int ownerA = 0;
    const int ownerB = 0;
    const int ownerC = 0;
    auto a = std::make_unique<TVELDORSession>("Session1", &ownerA);
    TVELDORSession b("Session1", &ownerB);
    // The order of these two calls decides the numbers: a takes 1 and b takes 2.
    a->SetAutoSessionName(true);
    b.SetAutoSessionName(true);
    EXPECT_EQ(a->GetSessionName(), "Session1_1");
    EXPECT_EQ(b.GetSessionName(), "Session1_2");
    // While auto-naming is on, the session does not accept a name set by hand.
    EXPECT_EQ(Message([&] { b.SetSessionName("X"); }),
              "Cannot perform this operation on the active auto-session.");
    // A database of the same owner joins the auto-named session.
    TVELDORDatabase owned(nullptr, &ownerB);
    EXPECT_EQ(owned.GetSessionName(), "Session1_2");
    // Switching a off frees number 1 while b keeps 2, so c gets Session1_1 and not Session1_3.
    a->SetAutoSessionName(false);
    TVELDORSession c("Session1", &ownerC);
    c.SetAutoSessionName(true);
    EXPECT_EQ(c.GetSessionName(), "Session1_1");
    // twin has a different component name but the same owner as c, and one owner may have only one
    // auto-session.
    TVELDORSession twin("Twin", &ownerC);
    EXPECT_EQ(Message([&] { twin.SetAutoSessionName(true); }), "This auto-session already exists.");
}

TEST_F(Sessions, DatabaseNamesAndStates) {
    TVELDORDatabase one;
    TVELDORDatabase two;
    one.SetDatabaseName("VELDOR_1");
    two.SetDatabaseName("VELDOR_2");
    one.SetDirectory(dir.Path().string());
    two.SetDirectory((dir / "missing").string());
    one.Open();
    two.Open();  // a directory that does not exist still opens
    EXPECT_EQ(one.GetSessionName(), "Default");
    // The clash with VELDOR_1 is found at Open, not when the name is set, and case is ignored.
    TVELDORDatabase three;
    three.SetDatabaseName("veldor_1");
    EXPECT_EQ(Message([&] { three.Open(); }), "Database name veldor_1 already exists.");
    EXPECT_EQ(Message([&] { one.SetDirectory("/tmp"); }),
              "Cannot perform this operation on an open database.");
    // A colon, a backslash and a leading digit are each refused. The earlier name stays in place,
    // as the list of names at the end shows.
    for (const char* bad : {"C:data", "a\\b", "1abc"})
        EXPECT_EQ(Message([&] { three.SetDatabaseName(bad); }),
                  std::string("Database name ") + bad + " is not valid.");
    // An open database with no transaction and a closed database are refused with different
    // messages.
    EXPECT_EQ(Message([&] { one.Commit(); }), "Database VELDOR_1 has no active transaction.");
    EXPECT_EQ(Message([&] { three.StartTransaction(); }),
              "Cannot perform this operation on a closed database.");
    TVELDORDatabase unnamed;
    EXPECT_EQ(Message([&] { unnamed.Open(); }), "Database name is missing.");
    // Closed databases are listed too: veldor_1 did not open but is here, while the unnamed one is
    // not.
    EXPECT_EQ(DefaultSession().GetDatabaseNames(),
              (std::vector<std::string>{"VELDOR_1", "VELDOR_2", "veldor_1"}));
}

TEST_F(Sessions, TemporaryDatabasesByName) {
    TVELDORSession session;
    session.SetSessionName("Temp");
    TVELDORDatabase named(&session);
    named.SetDatabaseName("Books");
    named.SetDirectory(dir.Path().string());
    named.Open();
    MakeTable(named, "ONE");
    // Closed on purpose, so that GetTableNames later has to open Books by itself.
    named.Close();
    // A directory name opens a temporary database on that directory.
    TVELDORDatabase& opened = session.OpenDatabase(dir.Path().string());
    EXPECT_TRUE(opened.IsTemporary());
    // The same directory gives back the same object and adds a reference, so the count is 2 and
    // two closes are needed. After the second close the reference opened must not be used.
    EXPECT_EQ(&session.OpenDatabase(dir.Path().string()), &opened);
    EXPECT_EQ(opened.GetRefCount(), 2);
    session.CloseDatabase(opened);
    session.CloseDatabase(opened);  // unused and not kept: destroyed
    EXPECT_EQ(session.FindDatabase(dir.Path().string()), nullptr);
    // Using a closed database by name takes a reference only for the call; the count is back at 0
    // on the next line.
    EXPECT_EQ(session.GetTableNames("Books"), std::vector<std::string>{"ONE.DAT"});
    EXPECT_EQ(named.GetRefCount(), 0);
}

// The driver's password handler: the connection's PWD once, then no.
void GiveOnce(TVELDORSession& session, const std::string& password) {
    // Shared because std::function may copy the lambda, and the copies must agree on whether the
    // password was given. It also has to outlive this call.
    auto given = std::make_shared<bool>(false);
    session.OnPassword = [password, given](TVELDORSession& sender, bool& continueAsking) {
        // Returning without touching continueAsking is the "no" answer, given at once for an empty
        // password and on later requests otherwise.
        if (*given || password.empty()) return;
        *given = true;
        // The password goes into the session's list before the handler asks to continue, so the
        // next attempt can find it there.
        sender.AddPassword(password);
        continueAsking = true;
    };
}

TEST_F(Sessions, PasswordsComeThroughTheSessionHandler) {
    {
        // The block destroys this database before the sealed table is opened through other
        // sessions.
        TVELDORDatabase setup;
        setup.SetDatabaseName("Setup");
        setup.SetDirectory(dir.Path().string());
        setup.Open();
        MakeTable(setup, "SEALED", "Secret");
    }
    // Only the right password opens the table. A wrong one is added, does not help, and the next
    // request gets no; an empty one gets no straight away. Both end in 10498.
    for (const auto& [given, expected] : std::vector<std::pair<std::string, std::uint16_t>>{
             {"Secret", 0}, {"Wrong", 10498}, {"", 10498}}) {
        // A new session per pass keeps Secret from being remembered in the Wrong pass. It is
        // declared before the database and the cursor, so it is destroyed after them.
        TVELDORSession session;
        session.SetSessionName("Pwd");
        TVELDORDatabase database(&session);
        database.SetDatabaseName("Locked");
        database.SetDirectory(dir.Path().string());
        database.Open();
        GiveOnce(session, given);
        TDataCursor cursor(database.Handle());
        cursor.SetTableName("SEALED");
        // The callback is static, so the session travels along as its context and leads it back to
        // OnPassword.
        cursor.SetPasswordCallback(&session, TVELDORSession::PasswordCallback);
        try {
            cursor.OpenCursor();
            // Reached only when the cursor opened, which is right only for the row that expects 0.
            EXPECT_EQ(expected, 0) << given;
        } catch (const EVELDOREngineError& error) {
            EXPECT_EQ(error.Code(), expected) << given;
            EXPECT_NE(std::string(error.what()).find("SEALED"), std::string::npos) << error.what();
        }
    }
    // Without a handler and without windows the answer is no.
    TVELDORSession bare;
    bare.SetSessionName("Bare");
    EXPECT_FALSE(bare.GetPassword());
}

TEST_F(Sessions, PasswordDialogModel) {
    TVELDORSession session;
    session.SetSessionName("Dialog");
    TVELDORPasswordDialogModel dialog(session);
    // OK starts disabled: the field is empty and nothing has been added in this dialog.
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.SetPassword("abc");
    EXPECT_TRUE(dialog.AddEnabled() && dialog.RemoveEnabled() && dialog.OkEnabled());
    dialog.SetPassword("");
    // Emptying the field disables OK again, because Add has not yet been used.
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.SetPassword("first");
    dialog.Add();
    // Add passes the password to the engine session and clears the field for the next one.
    EXPECT_EQ(dialog.GetPassword(), "");
    EXPECT_TRUE(dialog.OkEnabled());  // one was added in this dialog
    EXPECT_TRUE(session.Handle()->CheckForPassword("first"));
    // Remove works on the password in the field, so it has to be typed again after Add cleared it.
    dialog.SetPassword("first");
    dialog.Remove();
    EXPECT_FALSE(session.Handle()->CheckForPassword("first"));
    dialog.SetPassword("second");
    // Ok also adds the password still in the field; no separate Add is needed.
    EXPECT_TRUE(dialog.Ok());
    EXPECT_TRUE(session.Handle()->CheckForPassword("second"));
    dialog.RemoveAll();
    EXPECT_TRUE(session.Handle()->GetPasswords().empty());
}

TEST_F(Sessions, TransactionsOverTheDatabase) {
    TVELDORDatabase database;
    database.SetDatabaseName("Txn");
    database.SetDirectory(dir.Path().string());
    database.Open();
    MakeTable(database, "LEDGER");
    TDataTable* table = nullptr;
    // The table stays open through both transactions, so the rollback must also correct what this
    // open table object reports.
    ASSERT_EQ(database.Handle()->OpenDataTable("LEDGER", table, {}), 0);
    database.StartTransaction();
    EXPECT_EQ(Message([&] { database.StartTransaction(); }),
              "Database Txn already has an active transaction.");
    Append(*table, 1);
    // Append flushes its record, yet after the rollback the count is 0 again: a flush inside a
    // transaction is not final.
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
    EXPECT_EQ(table->DataFile().GetPhysicalRecordsUsed(), 0);
    database.StartTransaction();
    Append(*table, 2);
    database.Commit();
    ASSERT_EQ(database.Handle()->CloseDataTable(table, false), 0);
    // A second session has table objects of its own, so its count comes from what the commit wrote
    // and not from the first session's buffers.
    TVELDORSession elsewhere;
    elsewhere.SetSessionName("Elsewhere");
    TVELDORDatabase reader(&elsewhere);
    reader.SetDatabaseName("Reader");
    reader.SetDirectory(dir.Path().string());
    reader.Open();
    // Two records were appended in all; only the committed one, with value 2, remains.
    EXPECT_EQ(RecordsOf(reader, "LEDGER"), 1);
}

// Every LockSession enters the one section: two threads never run inside it
// together, and each thread's current engine session is the one it locked.
TEST_F(Sessions, TheSessionLockExcludesOtherThreads) {
    TVELDORSession a;
    TVELDORSession b;
    a.SetSessionName("LockA");
    b.SetSessionName("LockB");
    a.Open();
    b.Open();
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::atomic<bool> wrongSession{false};
    // Takes the lock twice in one thread, which would hang if the lock could not be entered again
    // by its holder. Both are released at the end of each round, giving the other thread its turn.
    auto work = [&](TVELDORSession& session) {
        for (int i = 0; i < 2000; ++i) {
            TSessionLock outer(session);
            TSessionLock nested(session);
            // fetch_add returns the count from before the call, so anything but 0 means the other
            // thread is inside.
            if (inside.fetch_add(1) != 0) overlap = true;
            // The threads lock different sessions in turn, so the current engine session must be
            // set again at each entry.
            if (&GetCurrentDataSession() != session.Handle()) wrongSession = true;
            inside.fetch_sub(1);
        }
    };
    // std::ref is needed because std::thread copies its arguments and the session itself must be
    // used. The copied lambda still refers to the same counter and flags.
    std::thread first(work, std::ref(a));
    std::thread second(work, std::ref(b));
    first.join();
    second.join();
    EXPECT_FALSE(overlap);
    EXPECT_FALSE(wrongSession);
}

// Two connections' databases in two threads append to one table: each has
// its own session, so they share no table objects and meet only through the
// table's locks.
TEST_F(Sessions, TwoSessionsInTwoThreadsAppendToOneTable) {
    {
        // The table is created and its database destroyed before the workers start.
        TVELDORDatabase setup;
        setup.SetDatabaseName("Setup");
        setup.SetDirectory(dir.Path().string());
        setup.Open();
        MakeTable(setup, "SHARED");
    }
    constexpr int kEach = 1000;
    // Everything a worker uses is local to it: session, database and table. The name serves both
    // session and database and has to differ between the two threads.
    auto work = [&](const std::string& name) {
        TVELDORSession session;
        session.SetSessionName(name);
        TVELDORDatabase database(&session);
        database.SetDatabaseName(name);
        database.SetDirectory(dir.Path().string());
        database.Open();
        TDataTable* table = nullptr;
        ASSERT_EQ(database.Handle()->OpenDataTable("SHARED", table, {}), 0);
        // The lock is taken and released once per record, so the two writers can alternate record
        // by record.
        for (int i = 0; i < kEach; ++i) Append(*table, i);
        ASSERT_EQ(database.Handle()->CloseDataTable(table, false), 0);
    };
    std::thread first(work, "VELDOR_A");
    std::thread second(work, "VELDOR_B");
    first.join();
    second.join();
    TVELDORDatabase check;
    check.SetDatabaseName("Check");
    check.SetDirectory(dir.Path().string());
    check.Open();
    // 2 x 1000 = 2000. If one writer had worked from a stale record count and overwritten the
    // other's record, the total would be lower.
    EXPECT_EQ(RecordsOf(check, "SHARED"), 2 * kEach);
}

}  // namespace
