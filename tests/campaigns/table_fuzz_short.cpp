// The table fuzz entry's short run for the suite: mutated copies of each
// sound file (bytes flipped, ranges overwritten, cut short, grown) go
// through it; any crash, hang or sanitizer report fails the run.
//
//   table_fuzz_short INPUTS_PER_KIND [SEED]
//   table_fuzz_short --seeds DIR   (the sound files as DIR/data, DIR/index
//                                   and DIR/blob: seed corpora for the
//                                   libFuzzer targets)
#include "tools/fuzz/table_fuzz_entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

using veldor::fuzz::TTableFileKind;

namespace {

std::string Mutate(std::string bytes, std::mt19937& random) {
    const auto pick = [&](std::size_t below) {
        return below == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int step = 0; step < steps; ++step) {
        switch (pick(4)) {
        case 0:
            if (!bytes.empty()) bytes[pick(bytes.size())] = static_cast<char>(pick(256));
            break;
        case 1: {
            const std::size_t at = pick(bytes.size() + 1);
            const std::size_t length = std::min(pick(600) + 1, bytes.size() - at);
            for (std::size_t i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(pick(256));
            break;
        }
        case 2:
            bytes.resize(pick(bytes.size() + 1));
            break;
        default:
            bytes.append(pick(700), static_cast<char>(pick(256)));
            break;
        }
    }
    return bytes;
}

int WriteSeeds(const std::filesystem::path& folder) {
    const char* const names[] = {"data", "index", "blob"};
    int i = 0;
    for (const TTableFileKind kind : {TTableFileKind::Data, TTableFileKind::Index, TTableFileKind::Blob}) {
        const std::filesystem::path corpus = folder / names[i++];
        std::filesystem::create_directories(corpus);
        std::ofstream(corpus / "sound", std::ios::binary) << veldor::fuzz::SoundTableFile(kind);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--seeds") return WriteSeeds(argv[2]);
    const int inputs = argc > 1 ? std::atoi(argv[1]) : 100;
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
    for (const TTableFileKind kind : {TTableFileKind::Data, TTableFileKind::Index, TTableFileKind::Blob}) {
        const std::string sound = veldor::fuzz::SoundTableFile(kind);
        int repaired = 0;
        for (int i = 0; i < inputs; ++i) {
            const std::string input = Mutate(sound, random);
            repaired += veldor::fuzz::RunTableFuzzInput(
                kind, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        }
        std::cout << "file kind " << static_cast<int>(kind) << ": " << inputs << " inputs, "
                  << repaired << " repaired\n";
    }
    return 0;
}
