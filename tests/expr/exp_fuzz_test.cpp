// A short run of the expression fuzz entry: the committed seed corpus and a
// few thousand inputs mutated from it, through the same entry function the
// libFuzzer target uses. Bad text must end in an engine or conversion error;
// anything else (another exception, a crash, a sanitizer report) fails.
#include "engine/expr/exp_token.h"
#include "tools/fuzz/expression_fuzz_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Input = std::vector<std::uint8_t>;

std::vector<Input> LoadCorpus() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VELDOR_FUZZ_CORPUS))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Input> corpus;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

const char* const kPieces[] = {"(",     ")",       " OR ",  " AND ", "NOT ",   "'",     "''",
                               ",",     ", ",      "*",     "||",    "-",      "1E308", "#255",
                               "/*",    "*/",      "IN (",  "CAST(", " AS ",   "NULL",  "?",
                               "[",     "]",       "\"",    "%",     "_",      "9999999999",
                               " LIKE", " BETWEEN ", "IF(", " THEN ", " ELSE ", "Notes", "Stamp"};

// Deterministic mutations: byte flips, deletions, inserted grammar pieces,
// splices of two seeds, a changed control byte.
Input Mutate(const std::vector<Input>& corpus, std::mt19937& random) {
    Input input = corpus[random() % corpus.size()];
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 5) {
        case 0:
            if (!input.empty()) input[at] = static_cast<std::uint8_t>(random());
            break;
        case 1:
            if (!input.empty()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 2: {
            const std::string piece = kPieces[random() % std::size(kPieces)];
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(),
                         piece.end());
            break;
        }
        case 3: {
            const Input& other = corpus[random() % corpus.size()];
            input.resize(at);
            input.insert(input.end(), other.begin() + std::min<std::size_t>(1, other.size()),
                         other.end());
            break;
        }
        default:
            if (!input.empty()) input[0] = static_cast<std::uint8_t>(random());
            break;
        }
    }
    return input;
}

TEST(ExpressionFuzz, SeedCorpusAndMutationsEndInEngineErrorsOnly) {
    const std::vector<Input> corpus = LoadCorpus();
    ASSERT_GE(corpus.size(), 10u);
    int verified = 0;
    for (const Input& input : corpus)
        verified += veldor::fuzz::RunExpressionFuzzInput(input.data(), input.size()) ? 1 : 0;
    // The seeds are meant to be valid: most of them verify and evaluate.
    EXPECT_GE(verified, static_cast<int>(corpus.size()) - 4);
    std::mt19937 random(12);
    for (int i = 0; i < 15000; ++i) {
        const Input input = Mutate(corpus, random);
        veldor::fuzz::RunExpressionFuzzInput(input.data(), input.size());
    }
    // Deep and long inputs, which the mutations rarely reach.
    for (const std::string& text :
         {std::string(5000, '('), std::string("\0", 1) + std::string(3000, '-') + "1"}) {
        const Input input(text.begin(), text.end());
        EXPECT_FALSE(veldor::fuzz::RunExpressionFuzzInput(input.data(), input.size()));
    }
}

}  // namespace
