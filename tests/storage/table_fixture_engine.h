// An initialised engine and a directory of tables in a temporary folder.
#pragma once

#include "engine/storage/engine_state.h"
#include "engine/storage/lock_wait.h"
#include "platform/files/lock_probe.h"
#include "tests/storage/table_test_util.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace veldor::test {

using FileImage = std::string;

inline FileImage FileContent(const std::filesystem::path& path) {
    return ReadFile(path);
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        engine::InitializeVELDOR();
        // Internal locks give up after about a second here, not 25.
        engine::SetInternalLockWaitForTesting({200, 5});
        directory = Session().OpenDataDirectory(dir.Path().string(), dir.Path().string());
    }
    ~EngineTest() override {
        engine::SetInternalLockWaitForTesting({0, 0});
        engine::ExitVELDOR();
    }

    static engine::TDataSession& Session() { return engine::GetCurrentDataSession(); }

    // Creates NAME with `records` records (Count = 100 * n) and closes it.
    void Make(const std::string& name, int records = 0, bool blobs = false) {
        engine::TDataTable* table = nullptr;
        ASSERT_EQ(directory->CreateDataTable(name, CountTable(blobs), false, false, table), 0);
        for (int n = 1; n <= records; ++n) AppendCount(*table, 100 * n);
        ASSERT_EQ(directory->CloseDataTable(table, false), 0);
    }

    engine::TDataTable* Open(const std::string& name, engine::TOpenTableRequest request = {}) {
        engine::TDataTable* table = nullptr;
        const std::int32_t result = directory->OpenDataTable(name, table, request);
        EXPECT_EQ(result, 0) << name;
        return table;
    }

    // Locks other descriptions hold on the range, as another process sees them.
    std::vector<platform::HeldLockRange> Held(const char* file, std::uint64_t offset,
                                              std::uint64_t length) {
        std::vector<platform::HeldLockRange> found;
        bool truncated = false;
        EXPECT_FALSE(platform::FindHeldLocks((dir / file).string(), offset, length, 100, found,
                                             truncated));
        return found;
    }

    TempDir dir;
    engine::TDataDirectory* directory = nullptr;
};

}  // namespace veldor::test
