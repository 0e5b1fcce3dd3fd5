// Sharing modes and byte-range locks between two real processes: this test
// process and file_layer_helper, which drives its own engine over the same
// files.
#include "engine/storage/support_functions.h"
#include "tests/storage/file_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace veldor::engine;
using veldor::test::EngineErrorOf;
using veldor::test::MakeHandler;
using veldor::test::ReadFile;

namespace {

class TwoProcesses : public ::testing::Test {
protected:
    TwoProcesses() {
        file_ = (dir_ / "SHARED.DAT").string();
        std::ofstream(file_) << "shared content";
    }

    TSupportFunctionsScope support_;
    veldor::test::TempDir dir_;
    std::string file_;
    veldor::test::ChildProcess other_{{VELDOR_FILE_LAYER_HELPER}};
};

TEST_F(TwoProcesses, ExclusiveOpenExcludesTheOtherProcessAndThisOne) {
    auto mine = MakeHandler(file_, false, true);
    mine->OpenFile();
    EXPECT_EQ(other_.Ask("open 1 " + file_ + " 0"), "error 11013");
    EXPECT_EQ(other_.Ask("open 1 " + file_ + " 1"), "error 11013");
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file_, false)->OpenFile(); }), ec::kAccessDenied);
    mine->CloseFile();

    EXPECT_EQ(other_.Ask("open 1 " + file_ + " 0"), "ok");
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file_, false, true)->OpenFile(); }),
              ec::kAccessDenied);
    auto shared = MakeHandler(file_, false);
    EXPECT_NO_THROW(shared->OpenFile());
    shared->CloseFile();

    // While the other process has it open the file is neither emptied by a
    // create, nor renamed, nor deleted.
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file_, false)->CreateFile(); }), ec::kAccessDenied);
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file_, false)->RenameFile(file_ + ".BAK"); }),
              ec::kAccessDenied);
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file_, false)->DeleteFile(); }), ec::kAccessDenied);
    EXPECT_EQ(ReadFile(file_), "shared content");

    EXPECT_EQ(other_.Ask("close 1"), "ok");
    EXPECT_NO_THROW(MakeHandler(file_, false)->DeleteFile());

    // A file being created is held without sharing until it closes.
    const std::string created = (dir_ / "NEW.DAT").string();
    EXPECT_EQ(other_.Ask("create 2 " + created), "ok");
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(created, false)->OpenFile(); }), ec::kAccessDenied);
    EXPECT_EQ(other_.Ask("close 2"), "ok");
    EXPECT_NO_THROW(MakeHandler(created, false)->OpenFile());
}

// A process that may only read a file opens it on a read-only descriptor;
// its exclusive open must still keep every later open out. The reader runs
// as an unprivileged user: from root as nobody on a root-owned file it
// cannot write, otherwise as ourselves on a file without write permission.
TEST_F(TwoProcesses, AnExclusiveOpenThatMayOnlyReadStillExcludes) {
    namespace fs = std::filesystem;
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const std::string file = (dir_ / "READONLY.DAT").string();
    std::ofstream(file) << "read only";
    fs::permissions(file, readable);
    std::vector<std::string> argv = {VELDOR_FILE_LAYER_HELPER};
    if (geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534",
                                   "--clear-groups"});
    veldor::test::ChildProcess reader(argv);

    ASSERT_EQ(reader.Ask("open 1 " + file + " 1"), "ok");
    ASSERT_EQ(reader.Ask("readonly 1"), "yes") << "the descriptor must be read-only";
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file, false)->OpenFile(); }), ec::kAccessDenied);
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file, false, true)->OpenFile(); }),
              ec::kAccessDenied);
    EXPECT_EQ(other_.Ask("open 1 " + file + " 0"), "error 11013");
    EXPECT_EQ(other_.Ask("open 1 " + file + " 1"), "error 11013");
    EXPECT_EQ(reader.Ask("close 1"), "ok");

    // The other way round: an open file keeps the read-only exclusive open
    // out, while a shared read-only open joins it.
    auto shared = MakeHandler(file, false);
    ASSERT_NO_THROW(shared->OpenFile());
    EXPECT_EQ(reader.Ask("open 1 " + file + " 1"), "error 11013");
    EXPECT_EQ(reader.Ask("open 2 " + file + " 0"), "ok");
    EXPECT_EQ(reader.Ask("readonly 2"), "yes");
    EXPECT_EQ(reader.Ask("close 2"), "ok");
    shared->CloseFile();
    EXPECT_EQ(reader.Ask("open 1 " + file + " 1"), "ok");
    EXPECT_EQ(EngineErrorOf([&] { MakeHandler(file, false)->OpenFile(); }), ec::kAccessDenied);
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_NO_THROW(MakeHandler(file, false)->OpenFile());
}

TEST_F(TwoProcesses, ALockIsRefusedElsewhereUntilItsExactRangeIsReleased) {
    const std::string tableByte = "2147483647 1";  // 0x7FFFFFFF
    auto first = MakeHandler(file_, false);
    auto second = MakeHandler(file_, false);
    first->OpenFile();
    second->OpenFile();
    EXPECT_EQ(other_.Ask("open 1 " + file_ + " 0"), "ok");

    ASSERT_TRUE(first->LockRegion(0x7FFFFFFF, 1, true));
    EXPECT_FALSE(second->LockRegion(0x7FFFFFFF, 1, true));
    EXPECT_EQ(other_.Ask("lock 1 " + tableByte), "refused");
    EXPECT_EQ(other_.Ask("lock 1 2147483646 1"), "ok") << "the neighbour byte is free";

    // Opening and closing another descriptor of the file keeps the lock.
    { std::ifstream(file_).get(); }
    EXPECT_EQ(other_.Ask("lock 1 " + tableByte), "refused");

    EXPECT_FALSE(first->LockRegion(0x7FFFFFFF, 2, false));
    EXPECT_EQ(other_.Ask("lock 1 " + tableByte), "refused");
    EXPECT_TRUE(first->LockRegion(0x7FFFFFFF, 1, false));
    EXPECT_EQ(other_.Ask("lock 1 " + tableByte), "ok");
    EXPECT_FALSE(first->LockRegion(0x7FFFFFFF, 1, true));

    // The operating system drops the other process's locks when it ends.
    EXPECT_EQ(other_.Wait(), 0);
    EXPECT_TRUE(first->LockRegion(0x7FFFFFFF, 1, true));
}

}  // namespace
