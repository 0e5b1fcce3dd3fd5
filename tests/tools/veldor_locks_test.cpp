// `veldor locks` on a table another process holds locks on.
#include "tests/support/child_process.h"
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

// Runs `veldor locks` as a separate process while a peer process holds a table open, and searches
// the report for the locks that peer was told to take. The constructor has the peer create and
// open BOOKS; a test then sends one command per step through Ask. Each answer must be "ok" before
// the tool runs, so the report describes a settled state.
class VeldorLocks : public ::testing::Test {
protected:
    VeldorLocks() {
        EXPECT_EQ(peer.Ask("create " + dir.Path().string() + " BOOKS"), "ok");
        EXPECT_EQ(peer.Ask("open " + dir.Path().string() + " BOOKS 0 0"), "ok");
    }

    // The peer created BOOKS but the path says "books", so each report also depends on the name
    // being found in either case.
    CommandResult Locks(const std::string& options) {
        const std::string tool = BuildBinDir() + "/veldor";
        return RunCommand("'" + tool + "' locks " + options + " '" + (dir / "books").string() + "'",
                          "", 30);
    }

    // Declared before peer, so the directory outlives the child process object.
    TempDir dir;
    ChildProcess peer{{VELDOR_TABLE_PEER}};
};

TEST_F(VeldorLocks, ShowsWhatTheOtherProcessHolds) {
    const CommandResult idle = Locks("");
    EXPECT_EQ(idle.exitCode, 0) << idle.output;
    EXPECT_NE(idle.output.find("Opened by other processes: shared"), std::string::npos);
    EXPECT_NE(idle.output.find("Records locked: none"), std::string::npos);

    EXPECT_EQ(peer.Ask("lockrecord 5"), "ok");
    EXPECT_EQ(peer.Ask("lockrecord 12"), "ok");
    EXPECT_EQ(peer.Ask("semaphore 1024"), "ok");
    EXPECT_EQ(peer.Ask("writelock"), "ok");
    const CommandResult text = Locks("");
    EXPECT_NE(text.output.find("Table write lock (or transaction): held"), std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("Records locked: 5, 12"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Semaphores: 1024"), std::string::npos);
    EXPECT_NE(text.output.find("Index write lock: held"), std::string::npos);
    EXPECT_NE(text.output.find("BLOB file: none"), std::string::npos);

    // The semaphore stays held, which is why the JSON below still lists 1024 while records is
    // empty.
    EXPECT_EQ(peer.Ask("writeunlock"), "ok");
    EXPECT_EQ(peer.Ask("unlockrecord 5"), "ok");
    EXPECT_EQ(peer.Ask("unlockrecord 12"), "ok");
    // (A table holding its user table lock takes no read lock.)
    EXPECT_EQ(peer.Ask("readlock"), "ok");
    EXPECT_EQ(peer.Ask("locktable"), "ok");
    const CommandResult json = Locks("--json");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.output.find("\"sharing\":\"shared\",\"tableWriteLock\":false,"
                               "\"userTableLock\":true,\"records\":[],\"semaphores\":[1024]"),
              std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find("\"readers\":1,\"writeLock\":false"), std::string::npos);

    // The user table lock, read lock and semaphore were not released one by one; closing the table
    // alone must clear them from the report.
    EXPECT_EQ(peer.Ask("close"), "ok");
    const CommandResult closed = Locks("--json");
    EXPECT_NE(closed.output.find("\"sharing\":\"none\",\"tableWriteLock\":false,"
                                 "\"userTableLock\":false,\"records\":[],\"semaphores\":[]"),
              std::string::npos)
        << closed.output;
}

TEST_F(VeldorLocks, AMissingTableIsAnError) {
    const std::string tool = BuildBinDir() + "/veldor";
    // Locks() cannot serve here, as its path is fixed to the table that exists.
    const CommandResult missing =
        RunCommand("'" + tool + "' locks '" + (dir / "NOPE").string() + "'", "", 30);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("11010"), std::string::npos);
}

}  // namespace
