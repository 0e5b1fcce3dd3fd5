// String comparisons per second under language 0 and the German phone-book
// order, and LIKE matches per second.
#include "engine/text/collation.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

using namespace veldor::engine;

namespace {

// Measures CompareStrings and LikeString over one fixed list of 64 words, so runs differ only in
// language, sort, case flag and pattern. The small BM_ functions choose those settings and pass
// them to Compare or Like, which build the words before timing starts and then walk them with a
// running counter. One iteration is one call, so items per second are calls per second.
constexpr TLanguageID kGerman = 0x0407;

// Name-like strings in Windows-1252 with umlauts, sharp s and mixed case.
std::vector<std::string> Words() {
    // Some literals are split because a hex escape swallows every hex digit after it: the d and e
    // of "der" would join \xf6. An l is no hex digit, so \xfcller needs no split.
    const char* stems[] = {"M\xfcller",
                           "Mueller",
                           "Schr\xf6"
                           "der",
                           "Schroeder",
                           "Wei\xdf",
                           "Weiss",
                           "\xc4rger",
                           "Aerger",
                           "Becker",
                           "b\xe4"
                           "cker"};
    std::vector<std::string> words;
    for (int i = 0; i < 64; ++i) {
        // The 10 must equal the number of stems. Word 1 is "Mueller 919", word 2 has the third
        // stem and 838.
        words.push_back(std::string(stems[i % 10]) + " " + std::to_string(i * 7919 % 1000));
    }
    return words;
}

void Compare(benchmark::State& state, TLanguageID language, TSortID sort, bool noCase) {
    std::vector<std::string> words = Words();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& a = words[i % words.size()];
        // Pairs word 0 with word 5, word 1 with word 18. Both indexes would agree only if 12i + 5
        // were a multiple of 64, which an odd number cannot be, so no word meets itself.
        const std::string& b = words[(i * 13 + 5) % words.size()];
        benchmark::DoNotOptimize(CompareStrings(language, sort, a.c_str(), b.c_str(), 0, noCase));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_CompareAnsiStandard(benchmark::State& state) {
    Compare(state, 0, 0, false);
}
void BM_CompareAnsiStandardNoCase(benchmark::State& state) {
    Compare(state, 0, 0, true);
}
void BM_CompareGermanPhoneBook(benchmark::State& state) {
    Compare(state, kGerman, 1, false);
}
void BM_CompareGermanPhoneBookNoCase(benchmark::State& state) {
    Compare(state, kGerman, 1, true);
}

void Like(benchmark::State& state, TLanguageID language) {
    std::vector<std::string> words = Words();
    // Five patterns against 64 words share no common factor, so 320 iterations cover every
    // pairing. The modulus below must follow this count.
    const char* patterns[] = {"M%ller%", "%er _9%", "Sch_%d%", "%ss%", "B%"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LikeString(language, 0, words[i % words.size()].c_str(), patterns[i % 5]));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_LikeAnsiStandard(benchmark::State& state) {
    Like(state, 0);
}
void BM_LikeGerman(benchmark::State& state) {
    Like(state, kGerman);
}

BENCHMARK(BM_CompareAnsiStandard);
BENCHMARK(BM_CompareAnsiStandardNoCase);
BENCHMARK(BM_CompareGermanPhoneBook);
BENCHMARK(BM_CompareGermanPhoneBookNoCase);
BENCHMARK(BM_LikeAnsiStandard);
BENCHMARK(BM_LikeGerman);

}  // namespace
