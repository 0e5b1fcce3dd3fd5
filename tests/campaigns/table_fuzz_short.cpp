// The table fuzz entry's short run for the suite: the inputs libFuzzer once
// crashed on (fuzz_regressions/KIND/*), then mutated copies of each sound
// file (bytes flipped, ranges overwritten, cut short, grown) go through it;
// any crash, hang or sanitizer report fails the run.
//
//   table_fuzz_short INPUTS_PER_KIND [SEED [data|index|blob]]
//   table_fuzz_short --seeds DIR   (the sound files as DIR/data, DIR/index
//                                   and DIR/blob: seed corpora for the
//                                   libFuzzer targets)
#include "tools/fuzz/table_fuzz_entry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using veldor::fuzz::TTableFileKind;

namespace {

// Each kind takes the same path: stored regression inputs first, then mutated copies of its sound
// file, all handed to RunTableFuzzInput. Results are only counted, not judged, so a bad input
// shows itself by ending or hanging the process. These names serve as folder names, command line
// words and labels, and are indexed by the enum value, so their order must match TTableFileKind.
// The kinds share one generator: a run limited to index draws other inputs than the index part of
// a full run with the same seed.
const char* const kKindNames[] = {"data", "index", "blob"};

// Works on its own copy and applies one to four changes, each to the result of the one before, so
// a file may be cut and then grown again.
std::string Mutate(std::string bytes, std::mt19937& random) {
    const auto pick = [&](std::size_t below) {
        // An empty range gives 0 without asking the distribution, whose upper bound would
        // otherwise wrap around.
        return below == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int step = 0; step < steps; ++step) {
        switch (pick(4)) {
        case 0:
            if (!bytes.empty()) bytes[pick(bytes.size())] = static_cast<char>(pick(256));
            break;
        case 1: {
            // The start may be the very end, which gives length 0. In 1000 bytes, a start at 900
            // and a drawn length of 600 overwrite only the last 100.
            const std::size_t at = pick(bytes.size() + 1);
            const std::size_t length = std::min(pick(600) + 1, bytes.size() - at);
            for (std::size_t i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(pick(256));
            break;
        }
        case 2:
            // Keeps anything from no bytes to the whole file.
            bytes.resize(pick(bytes.size() + 1));
            break;
        default:
            // Adds up to 699 copies of a single byte value.
            bytes.append(pick(700), static_cast<char>(pick(256)));
            break;
        }
    }
    return bytes;
}

int WriteSeeds(const std::filesystem::path& folder) {
    for (const TTableFileKind kind : {TTableFileKind::Data, TTableFileKind::Index, TTableFileKind::Blob}) {
        const std::filesystem::path corpus = folder / kKindNames[static_cast<int>(kind)];
        std::filesystem::create_directories(corpus);
        std::ofstream(corpus / "sound", std::ios::binary) << veldor::fuzz::SoundTableFile(kind);
    }
    return 0;
}

std::string Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each input a libFuzzer target once failed on, in name order.
int RunRegressions(TTableFileKind kind) {
    const std::filesystem::path folder =
        std::filesystem::path(VELDOR_FUZZ_REGRESSIONS) / kKindNames[static_cast<int>(kind)];
    std::vector<std::filesystem::path> files;
    // A kind without a folder has no stored inputs and counts 0.
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes each run replay the inputs in the same
    // sequence.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string input = Load(file);
        veldor::fuzz::RunTableFuzzInput(kind, reinterpret_cast<const std::uint8_t*>(input.data()),
                                        input.size());
    }
    return static_cast<int>(files.size());
}

void RunKind(TTableFileKind kind, int inputs, std::mt19937& random) {
    const int regressions = RunRegressions(kind);
    const std::string sound = veldor::fuzz::SoundTableFile(kind);
    int repaired = 0;
    for (int i = 0; i < inputs; ++i) {
        const std::string input = Mutate(sound, random);
        // The sound file is mutated afresh each time, so changes do not pile up from one input to
        // the next.
        repaired += veldor::fuzz::RunTableFuzzInput(
            kind, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    std::cout << kKindNames[static_cast<int>(kind)] << " file: " << regressions << " regression inputs, "
              << inputs << " mutated inputs, " << repaired << " repaired\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--seeds") return WriteSeeds(argv[2]);
    // The defaults are 100 inputs per kind and seed 1. With 0 inputs the regression inputs are
    // still replayed.
    const int inputs = argc > 1 ? std::atoi(argv[1]) : 100;
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
    for (const TTableFileKind kind : {TTableFileKind::Data, TTableFileKind::Index, TTableFileKind::Blob})
        if (argc <= 3 || std::string(argv[3]) == kKindNames[static_cast<int>(kind)])
            RunKind(kind, inputs, random);
    return 0;
}
