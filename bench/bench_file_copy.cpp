// Copy throughput of the file layer (TFileHandler::CopyFile, 65535-byte
// chunks) beside `cp` of the same 64 MiB file, both from the page cache.
#include "engine/storage/file_handler.h"
#include "engine/storage/support_functions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace veldor::engine;

namespace {

// Two benchmarks copy the same source file to the same target, one through the engine's file
// handler and one through a shell command. Files creates the scratch directory and its source on
// the first call, and both share it until the program exits. Every copy after the first therefore
// meets an existing target.
constexpr std::int64_t kFileSize = 64LL << 20;

// A scratch directory with the source file, removed at exit.
class Scratch {
public:
    Scratch() : dir_(fs::temp_directory_path() / ("veldor-bench-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        std::ofstream out(Source(), std::ios::binary);
        std::string chunk(1 << 20, '\0');
        // The product is cut to one byte, so the pattern repeats every 256 bytes; index 9 gives
        // 279 - 256 = 23.
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31);
        for (std::int64_t written = 0; written < kFileSize; written += chunk.size()) out << chunk;
    }
    ~Scratch() {
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Source() const { return (dir_ / "SOURCE.DAT").string(); }
    std::string Target() const { return (dir_ / "TARGET.DAT").string(); }

private:
    fs::path dir_;
};

const Scratch& Files() {
    static Scratch scratch;
    return scratch;
}

void BM_FileHandlerCopyFile(benchmark::State& state) {
    TSupportFunctionsScope support;
    TFileHandler source;
    source.SetFileName(Files().Source());
    source.SetSequentialScan(true);
    source.OpenFile();
    for (auto _ : state) source.CopyFile(Files().Target());
    source.CloseFile();
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FileHandlerCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SystemCp(benchmark::State& state) {
    const std::string command = "cp '" + Files().Source() + "' '" + Files().Target() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
// Wall-clock time is needed here because cp works in a child process, whose CPU time is not
// charged to this one.
BENCHMARK(BM_SystemCp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
