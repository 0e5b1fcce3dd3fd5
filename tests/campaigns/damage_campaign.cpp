// Damage campaign: damaged copies of a sound table (bytes flipped, ranges
// zeroed, files cut short, pages swapped, chains looped) are verified and
// repaired. Neither may crash or hang; a repair either refuses with an
// engine error (only when the data file's header or definitions were hit)
// or leaves a table that opens, verifies clean and keeps in every index
// each live record once, every kept record equal to one written (unless the
// damage hit that record's own bytes) and every BLOB readable.
//
//   damage_campaign CASES [SEED]     exit 0 when every case held
#include "tests/campaigns/campaign_table.h"

#include "engine/storage/block.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_state.h"
#include "engine/storage/index_header.h"
#include "engine/storage/little_endian.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace veldor;
using namespace veldor::engine;
using namespace veldor::campaign;

namespace {

// One sound table is built once, and each case copies its three files, damages one, then verifies,
// repairs and checks the copy. The Damage that Apply returns steers the rest: which file was hit,
// and where, decides whether a refusal is allowed and how strictly kept records are compared with
// Base. A single random generator runs through the cases in order, so a case depends on the draws
// before it and is replayed by running the same seed up to its index. Engine errors are judged
// inside the case; other exceptions end the run.
constexpr std::int32_t kRecords = 60;
const char* const kTable = "DAMAGED";
const char* const kExtensions[] = {".DAT", ".IDX", ".BLB"};

// A file that cannot be opened reads as an empty string; no error is raised here.
std::string Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Save(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The range changed, in bytes from the start of the file. When a swap finds fewer than two units,
// nothing is changed and what stays empty.
struct Damage {
    int file = 0;  // index into kExtensions
    std::int64_t from = 0;
    std::int64_t to = 0;  // a second range, for swaps
    std::int64_t length = 0;
    std::string what;
};

struct Base {
    // Keyed by the bytes Comparable gives for a record; CheckRecords must build its keys the same
    // way or no kept record would be found.
    std::map<std::vector<std::uint8_t>, TCampaignValues> records;
    std::int64_t dataStart = 0;  // first record byte
    std::int64_t recordSize = 0;
    std::int64_t blobSlots[2] = {};
};

// A sound table with deleted records among the live ones.
Base MakeBase(TDataDirectory& directory) {
    TDataTable* table = nullptr;
    Check(static_cast<std::uint16_t>(-directory.CreateDataTable(kTable, CampaignTable(), false, false, table)));
    directory.CloseDataTable(table, false);
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    for (std::int32_t seed = 1; seed <= kRecords; ++seed) AppendSeed(cursor, seed);
    Base base;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetIndexPos(kNoIndex);
    // Numbers 3, 10, 17 and so on to 59 are deleted: nine of the 60, which leaves 51 live records
    // and gives the data file free records for the loop damage to meet.
    for (std::int32_t number = 3; number <= kRecords; number += 7) {
        cursor.GotoPhysicalRecordNumber(number);
        cursor.GetCurrentRecord(record.data(), false);
        cursor.DeleteRecord(record.data(), false);
    }
    for (const auto& live : LiveRecords(cursor)) {
        bool blank = false;
        char name[32] = {};
        cursor.GetField(kName, live.data(), blank, name);
        // The seed is read back from the digits after the first four characters of the name, so
        // the expected values do not depend on the order in which LiveRecords returns the records.
        const std::int32_t seed = std::atoi(name + 4);
        base.records[Comparable(cursor, live.data())] = ValuesOf(seed);
    }
    base.recordSize = cursor.GetRecordSize();
    // Records start after the file header and one definition per field. RunCase uses this offset
    // as the border below which a repair may refuse.
    base.dataStart = static_cast<std::int64_t>(kDataHeaderSize) +
                     static_cast<std::int64_t>(kFieldDefinitionSize) * cursor.GetFieldCount();
    return base;
}

// Gives 0 to below - 1. An empty range gives 0 without a draw, because the distribution needs its
// upper bound to be no less than its lower one.
std::int64_t Pick(std::mt19937& random, std::int64_t below) {
    if (below <= 0) return 0;
    return std::uniform_int_distribution<std::int64_t>(0, below - 1)(random);
}

// The unit a swap moves: a record, an index page or a BLOB block.
std::int64_t UnitOf(const Base& base, int file, std::int64_t& start) {
    // The comma sets start for the caller first and then returns the unit size.
    if (file == 0) return start = base.dataStart, base.recordSize;
    if (file == 1) return start = kIndexHeaderSize, kIndexPageSize;
    return start = kBlobHeaderSize, 512;
}

// Changes one file in the folder and reports the range. Offsets are drawn from the real file size,
// so each change stays inside the file.
Damage Apply(std::mt19937& random, const Base& base, const fs::path& folder) {
    Damage damage;
    damage.file = static_cast<int>(Pick(random, 3));
    const fs::path path = folder / (std::string(kTable) + kExtensions[damage.file]);
    std::string bytes = Load(path);
    const auto size = static_cast<std::int64_t>(bytes.size());
    switch (Pick(random, 5)) {
    case 0: {  // a few bytes flipped in one place
        damage.from = Pick(random, size);
        damage.length = std::min<std::int64_t>(1 + Pick(random, 8), size - damage.from);
        // XOR with 1 to 255, never 0, so each byte in the range really changes.
        for (std::int64_t i = 0; i < damage.length; ++i)
            bytes[static_cast<std::size_t>(damage.from + i)] ^= static_cast<char>(1 + Pick(random, 255));
        damage.what = "flip";
        break;
    }
    case 1: {
        damage.from = Pick(random, size);
        // The length is cut at the end of the file: in a file of 5000 bytes, a start at 4000 and a
        // drawn length of 2048 zero only 1000 bytes.
        damage.length = std::min<std::int64_t>(1 + Pick(random, 2048), size - damage.from);
        std::fill_n(bytes.begin() + damage.from, damage.length, '\0');
        damage.what = "zero";
        break;
    }
    case 2: {
        // The start is below the size, so a file that had bytes loses at least its last one; a
        // start of 0 leaves it empty.
        damage.from = Pick(random, size);
        damage.length = size - damage.from;
        bytes.resize(static_cast<std::size_t>(damage.from));
        damage.what = "truncate";
        break;
    }
    case 3: {
        std::int64_t start = 0;
        const std::int64_t unit = UnitOf(base, damage.file, start);
        // Whole units only: the division drops a partial unit at the end, which keeps both swapped
        // ranges inside the file. The header is never moved, since counting begins at start.
        const std::int64_t units = (size - start) / unit;
        if (units < 2) break;
        damage.from = start + Pick(random, units) * unit;
        damage.to = start + Pick(random, units) * unit;
        damage.length = unit;
        std::swap_ranges(bytes.begin() + damage.from, bytes.begin() + damage.from + unit,
                         bytes.begin() + damage.to);
        damage.what = "swap";
        break;
    }
    default: {  // a chain pointer turned back: a BLOB block's next, or a free record's link
        // A draw of the index file goes to the BLOB file instead. damage.file must change with it,
        // because the label and the later checks go by that field.
        if (damage.file == 1) damage.file = 2;
        const fs::path target = folder / (std::string(kTable) + kExtensions[damage.file]);
        bytes = Load(target);
        std::int64_t start = 0;
        const std::int64_t unit = UnitOf(base, damage.file, start);
        const std::int64_t units = (static_cast<std::int64_t>(bytes.size()) - start) / unit;
        if (units < 1) break;
        // Both units are drawn freely, so the link may point back, forward or at its own unit, and
        // the unit written to may be in use or free.
        const std::int64_t at = start + Pick(random, units) * unit;
        const std::int64_t back = start + Pick(random, units) * unit;
        const std::int64_t field = damage.file == 2 ? bbo::kNextBlock : rco::kNumberOrLink;
        // A BLOB link holds a byte offset, a record link a record number counted from 1. For the
        // third unit that is start + 1024 in the BLOB file, but 2 + 1 = 3 in the data file.
        const auto value = static_cast<std::int32_t>(damage.file == 2 ? back : (back - start) / unit + 1);
        le::PutI32(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(at + field), value);
        damage.from = at + field;
        damage.length = 4;
        damage.what = "loop";
        // Saved here and returned at once: the shared Save below writes to path, which was set
        // before the file could be switched.
        Save(target, bytes);
        return damage;
    }
    }
    Save(path, bytes);
    return damage;
}

// Runs one verification or repair with a cursor of its own. Engine errors pass through to RunCase,
// which treats them differently for the two modes.
std::vector<std::string> RunRepair(TDataDirectory& directory, bool verifyOnly) {
    std::vector<std::string> lines;
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    // The callback captures nothing and gets the vector through its context pointer. lines is
    // declared before the cursor, so it outlives it.
    cursor.SetRepairLogCallback(&lines, [](void* context, const std::string& line) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    });
    cursor.RepairTable(verifyOnly, false);
    return lines;
}

// Every kept record equals one written (unless its own bytes were hit) and
// no two kept records come from the same one; BLOBs read back.
std::string CheckRecords(TDataDirectory& directory, const Base& base, const Damage& damage) {
    TDataCursor cursor(&directory);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    // Holds the records already matched; a second insert of the same bytes means the repair kept
    // one written record twice.
    std::set<std::vector<std::uint8_t>> kept;
    const auto records = LiveRecords(cursor);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::vector<std::uint8_t> record = records[i];
        const std::vector<std::uint8_t> bytes = Comparable(cursor, record.data());
        const auto found = base.records.find(bytes);
        const std::int64_t number = cursor.GetPhysicalRecordNumber();
        (void)number;
        // Both BLOBs are read before any record is passed over, so even an unrecognised record
        // must have readable BLOBs; an engine error here becomes a failure in RunCase.
        const std::string notes = ReadBlob(cursor, record.data(), kNotes);
        const std::string data = ReadBlob(cursor, record.data(), kData);
        if (found == base.records.end()) {
            if (damage.file == 0) continue;  // its bytes may have been hit or moved
            return "a kept record was never written";
        }
        if (!kept.insert(bytes).second) return "a record was kept twice";
        // With the BLOB file hit, contents may differ or be gone; that the reads above succeeded
        // is enough.
        if (damage.file == 2) continue;
        // An empty result counts as a lost BLOB, which damage to the data file may cause. Contents
        // that are present but different fail the case.
        if (!notes.empty() && notes != found->second.notes) return "a memo changed";
        if (!data.empty() && data != found->second.data) return "a BLOB changed";
        // Index damage leaves the data and BLOB files untouched, so here even an empty result is a
        // failure when something was written.
        if (damage.file == 1 && (notes != found->second.notes || data != found->second.data))
            return "a BLOB was lost to index damage";
    }
    return {};
}

// A repaired table that then fails its checks counts in both repaired and failures; verifyErrors
// is counted apart from how the repair ends.
struct Tally {
    int refused = 0, repaired = 0, verifyErrors = 0, failures = 0;
};

void RunCase(int index, std::mt19937& random, const Base& base, const fs::path& baseDir,
             const fs::path& caseDir, Tally& tally) {
    // The folder names are reused, and copy_file throws when its target exists, so the files of an
    // earlier case must go first.
    fs::remove_all(caseDir);
    fs::create_directories(caseDir);
    for (const char* extension : kExtensions)
        fs::copy_file(baseDir / (std::string(kTable) + extension),
                      caseDir / (std::string(kTable) + extension));
    // The damage is done before the directory is opened and before any cursor of this case reads
    // the table.
    const Damage damage = Apply(random, base, caseDir);
    TDataDirectory& directory =
        *GetCurrentDataSession().OpenDataDirectory(caseDir.string(), caseDir.string());
    const std::string label = "case " + std::to_string(index) + " (" + damage.what + " " +
                              kExtensions[damage.file] + " at " + std::to_string(damage.from) + ")";
    try {
        // An engine error while verifying is only counted; the repair is still tried on the same
        // files.
        RunRepair(directory, true);
    } catch (const EVELDOREngineError&) {
        ++tally.verifyErrors;
    }
    try {
        RunRepair(directory, false);
    } catch (const EVELDOREngineError& error) {
        // Only a data file whose header or definitions were hit may be beyond repair.
        if (damage.file == 0 && damage.from < base.dataStart) {
            ++tally.refused;
            return;
        }
        std::cerr << label << ": repair failed: " << error.what() << "\n";
        ++tally.failures;
        return;
    }
    ++tally.repaired;
    std::string problem;
    try {
        // Records are compared only once the table has proved sound; the first problem found is
        // the one reported.
        problem = CheckSound(directory, kTable);
        if (problem.empty()) problem = CheckRecords(directory, base, damage);
    } catch (const EVELDOREngineError& error) {
        problem = std::string("after repair: ") + error.what();
    }
    if (!problem.empty()) {
        std::cerr << label << ": " << problem << "\n";
        ++tally.failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: damage_campaign CASES [SEED]\n";
        return 2;
    }
    const int cases = std::atoi(argv[1]);
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u;
    // The random suffix keeps runs going on at the same time apart. It does not come from SEED and
    // has no effect on the damage.
    const fs::path root = fs::temp_directory_path() /
                          ("veldor-damage-" + std::to_string(std::random_device{}()));
    const fs::path baseDir = root / "base";
    fs::create_directories(baseDir);
    InitializeVELDOR();
    Tally tally;
    try {
        const Base base =
            MakeBase(*GetCurrentDataSession().OpenDataDirectory(baseDir.string(), baseDir.string()));
        std::mt19937 random(seed);
        // Four folders are used in turn, so the disk holds at most four cases; those of the last
        // cases remain until the end of the run.
        for (int i = 0; i < cases; ++i)
            RunCase(i, random, base, baseDir, root / ("case" + std::to_string(i % 4)), tally);
    } catch (const std::exception& error) {
        // The remaining cases are skipped, and the added failure makes the exit code 1.
        std::cerr << "campaign stopped: " << error.what() << "\n";
        ++tally.failures;
    }
    // The engine is shut down before the folders it worked in are removed.
    ExitVELDOR();
    fs::remove_all(root);
    std::cout << cases << " cases: " << tally.repaired << " repaired, " << tally.refused
              << " refused (data header hit), " << tally.verifyErrors
              << " verifications stopped by an engine error, " << tally.failures << " failures\n";
    return tally.failures == 0 ? 0 : 1;
}
