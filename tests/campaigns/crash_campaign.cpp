// Crash campaign: a writer process appends and deletes records in a shared
// table and is killed (SIGKILL) at a random moment. After each kill the
// table is sound (verifies clean and every index holds every live record) or
// is repaired sound, no record appears twice, every
// record equals the one its seed makes and every BLOB holds its value (or,
// cut by the kill and cleared by the repair, none).
//
//   crash_campaign CASES [SEED]          exit 0 when every case held
//   crash_campaign writer DIR FIRSTSEED  (the writer, started by the campaign)
#include "tests/campaigns/campaign_table.h"

#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/record.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace veldor;
using namespace veldor::engine;
using namespace veldor::campaign;

namespace {

const char* const kTable = "SHARED";
constexpr int kSeedsPerCase = 100000;
// Deletes keep the table from growing without bound.
constexpr int kDeleteEvery = 2;
// The table starts again empty this often, so checks stay quick.
constexpr int kCasesPerTable = 20;

int Writer(const std::string& folder, std::int32_t firstSeed) {
    InitializeVELDOR();
    TDataDirectory& directory = *GetCurrentDataSession().OpenDataDirectory(folder, folder);
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    std::cout << "started" << std::endl;
    std::mt19937 random(static_cast<unsigned>(firstSeed));
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetIndexPos(kNoIndex);
    for (std::int32_t seed = firstSeed;; ++seed) {
        try {
            AppendSeed(cursor, seed);
            if (seed % kDeleteEvery != 0) continue;
            const std::int32_t used = cursor.GetTable()->DataFile().GetPhysicalRecordsUsed();
            cursor.GotoPhysicalRecordNumber(std::uniform_int_distribution<std::int32_t>(1, used)(random));
            cursor.GetCurrentRecord(record.data(), false);
            cursor.DeleteRecord(record.data(), false);
        } catch (const EVELDOREngineError& error) {
            // A record picked may be deleted already; anything else is told.
            if (error.Code() != ec::kNoCurrentRecord && error.Code() != ec::kRecordChanged)
                std::cerr << "writer: " << error.what() << "\n";
            cursor.FreeAllBlobs();
        }
    }
}

std::vector<std::string> RunRepair(TDataDirectory& directory, bool verifyOnly) {
    std::vector<std::string> lines;
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    cursor.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    });
    cursor.RepairTable(verifyOnly, false);
    return lines;
}

std::string CheckRecords(TDataDirectory& directory, int& blobsCleared) {
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    std::set<std::int32_t> seeds;
    for (std::vector<std::uint8_t> record : LiveRecords(cursor)) {
        const std::int32_t seed = SeedOf(cursor, record.data());
        if (seed < 0) return "a record was never written";
        if (!seeds.insert(seed).second) return "seed " + std::to_string(seed) + " appears twice";
        std::vector<std::uint8_t> written = RecordOf(cursor, seed);
        if (Comparable(cursor, record.data()) != Comparable(cursor, written.data()))
            return "seed " + std::to_string(seed) + " differs from what was written";
        const TCampaignValues values = ValuesOf(seed);
        const std::string notes = ReadBlob(cursor, record.data(), kNotes);
        const std::string data = ReadBlob(cursor, record.data(), kData);
        if ((!notes.empty() && notes != values.notes) || (!data.empty() && data != values.data))
            return "a BLOB of seed " + std::to_string(seed) + " differs";
        if (notes != values.notes || data != values.data) {
            ++blobsCleared;
            if (std::getenv("CAMPAIGN_VERBOSE") != nullptr)
                std::cerr << "seed " << seed << " notes " << notes.size() << "/" << values.notes.size()
                          << " data " << data.size() << "/" << values.data.size() << "\n";
        }
    }
    return {};
}

// Whether the kill left the table sound; a check that meets damage says it
// did not.
bool LeftSound(TDataDirectory& directory, const std::vector<std::string>& found) {
    if (found.size() != 2) return false;
    try {
        return CheckSound(directory, kTable).empty();
    } catch (const EVELDOREngineError&) {
        return false;
    }
}

struct Tally {
    int clean = 0, repaired = 0, failures = 0, blobsCleared = 0;
};

void RunCase(int index, std::mt19937& random, const std::string& self, const fs::path& folder,
             Tally& tally) {
    {
        test::ChildProcess writer(
            {self, "writer", folder.string(), std::to_string((index + 1) * kSeedsPerCase)});
        writer.Ask("go", 60);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 80)(random)));
        writer.Kill();
    }
    TDataDirectory& directory =
        *GetCurrentDataSession().OpenDataDirectory(folder.string(), folder.string());
    const std::string label = "case " + std::to_string(index);
    std::string problem;
    try {
        const std::vector<std::string> found = RunRepair(directory, true);
        if (std::getenv("CAMPAIGN_VERBOSE") != nullptr)
            for (const std::string& line : found) std::cerr << label << ": " << line << "\n";
        // A kill between the data and the index writes leaves keys missing,
        // which only the index walk of CheckSound sees.
        if (LeftSound(directory, found)) {
            ++tally.clean;
        } else {
            RunRepair(directory, false);
            ++tally.repaired;
        }
        problem = CheckSound(directory, kTable);
        if (problem.empty()) problem = CheckRecords(directory, tally.blobsCleared);
    } catch (const EVELDOREngineError& error) {
        problem = error.what();
    }
    if (!problem.empty()) {
        std::cerr << label << ": " << problem << "\n";
        ++tally.failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "writer") {
        std::string go;
        std::getline(std::cin, go);
        return Writer(argv[2], std::atoi(argv[3]));
    }
    if (argc < 2) {
        std::cerr << "usage: crash_campaign CASES [SEED]\n";
        return 2;
    }
    const int cases = std::atoi(argv[1]);
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u;
    const std::string self = fs::absolute(argv[0]).string();
    const fs::path folder =
        fs::temp_directory_path() / ("veldor-crash-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    InitializeVELDOR();
    Tally tally;
    try {
        TDataDirectory& directory =
            *GetCurrentDataSession().OpenDataDirectory(folder.string(), folder.string());
        std::mt19937 random(seed);
        for (int i = 0; i < cases; ++i) {
            if (i % kCasesPerTable == 0) {
                for (const char* extension : {".DAT", ".IDX", ".BLB"})
                    fs::remove(folder / (std::string(kTable) + extension));
                TDataTable* table = nullptr;
                Check(static_cast<std::uint16_t>(
                    -directory.CreateDataTable(kTable, CampaignTable(), false, false, table)));
                directory.CloseDataTable(table, false);
            }
            RunCase(i, random, self, folder, tally);
        }
    } catch (const std::exception& error) {
        std::cerr << "campaign stopped: " << error.what() << "\n";
        ++tally.failures;
    }
    ExitVELDOR();
    fs::remove_all(folder);
    std::cout << cases << " kills: " << tally.clean << " clean, " << tally.repaired
              << " repaired, " << tally.blobsCleared << " BLOB values cleared by repair, "
              << tally.failures << " failures\n";
    return tally.failures == 0 ? 0 : 1;
}
