// The collation tables against the orders ICU gives with the same flags,
// for every (language, sort): a word list compared with CompareStrings
// (accents ignored, case counted) and the 256 bytes compared with
// CompareChar, whose order is also the character map. The expectations are
// committed (golden/collation_orders.txt); the engine must not depend on
// the C library's locale, so the checks run under two of them.
#include "engine/text/char_maps.h"
#include "engine/text/collation.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

struct Entry {
    bool equalToPrevious;
    std::string text;
};

struct GoldenTable {
    std::string header;
    std::vector<std::pair<TLanguageID, TSortID>> uses;
    std::vector<Entry> bytes;
    std::vector<Entry> words;
};

Entry ParseEntry(const std::string& line) {
    Entry entry{line[0] == '=', {}};
    std::istringstream hex(line.substr(1));
    for (unsigned value; hex >> std::hex >> value;) entry.text += static_cast<char>(value);
    return entry;
}

std::vector<GoldenTable> LoadGolden() {
    auto path = std::filesystem::path(__FILE__).parent_path() / "golden" / "collation_orders.txt";
    std::ifstream in(path);
    std::vector<GoldenTable> tables;
    std::vector<Entry>* section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("table ", 0) == 0) {
            tables.push_back({line, {}, {}, {}});
        } else if (line.rfind("uses", 0) == 0) {
            std::istringstream uses(line.substr(4));
            for (std::string use; uses >> use;) {
                tables.back().uses.emplace_back(std::stoi(use.substr(0, 4), nullptr, 16),
                                                std::stoi(use.substr(5)));
            }
        } else if (line == "bytes") {
            section = &tables.back().bytes;
        } else if (line == "words") {
            section = &tables.back().words;
        } else if (line == "end") {
            section = nullptr;
        } else if (section != nullptr) {
            section->push_back(ParseEntry(line));
        }
    }
    return tables;
}

std::string Hex(const std::string& text) {
    std::string out;
    char buffer[4];
    for (char c : text) {
        std::snprintf(buffer, sizeof buffer, "%02x ", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out;
}

// Each entry against the one before it: equal or greater, as listed.
template <typename Compare>
std::vector<std::string> OrderFaults(const std::vector<Entry>& order, Compare compare) {
    std::vector<std::string> faults;
    for (std::size_t i = 1; i < order.size(); ++i) {
        int expected = order[i].equalToPrevious ? 0 : -1;
        int actual = compare(order[i - 1].text, order[i].text);
        if (actual != expected) {
            // Built from the front: `"[" + Hex(...)` made GCC 12 at -O3 warn of
            // an overlapping copy (-Wrestrict).
            std::string fault = "[";
            fault += Hex(order[i - 1].text) + "] vs [" + Hex(order[i].text) +
                     "]: " + std::to_string(actual) + ", expected " + std::to_string(expected);
            faults.push_back(fault);
        }
    }
    return faults;
}

char ByteOf(const std::string& text) {
    return text.empty() ? '\0' : text[0];
}

void CheckTable(const GoldenTable& table, TLanguageID language, TSortID sort) {
    SCOPED_TRACE(table.header + " as language " + std::to_string(language) + " sort " +
                 std::to_string(sort));
    auto words = OrderFaults(table.words, [&](const std::string& a, const std::string& b) {
        return CompareStrings(language, sort, a.c_str(), b.c_str(), 0, false);
    });
    EXPECT_TRUE(words.empty()) << words.size() << " word faults, first: " << words.front();

    TLocaleID locale = MakeLocaleID(language, sort);
    auto bytes = OrderFaults(table.bytes, [&](const std::string& a, const std::string& b) {
        return CompareChar(locale, ByteOf(a), ByteOf(b));
    });
    EXPECT_TRUE(bytes.empty()) << bytes.size() << " byte faults, first: " << bytes.front();

    ASSERT_EQ(table.bytes.size(), 256u);
    TCharMap expected;
    for (std::size_t i = 0; i < 256; ++i) {
        expected[i] = static_cast<std::uint8_t>(ByteOf(table.bytes[i].text));
    }
    EXPECT_EQ(BuildCharMap(language, sort), expected);
}

class CollationGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(CollationGolden, EveryLanguageAndSortFollowsTheCommittedOrders) {
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr);
    std::vector<GoldenTable> tables = LoadGolden();
    ASSERT_FALSE(tables.empty());
    std::size_t uses = 0;
    for (const GoldenTable& table : tables) {
        for (auto [language, sort] : table.uses) {
            CheckTable(table, language, sort);
            ++uses;
        }
    }
    // Every language but 0 with its sorts: 98 default orders and 5 phone books.
    EXPECT_EQ(uses, 103u);
    std::setlocale(LC_ALL, saved.c_str());
}

INSTANTIATE_TEST_SUITE_P(CLibraryLocales, CollationGolden, ::testing::Values("C", "C.UTF-8"));

}  // namespace
