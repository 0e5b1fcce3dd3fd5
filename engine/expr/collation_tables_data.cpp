// Placeholder until the generated tables are committed.
#include "engine/expr/collation_table.h"

#include <array>

namespace veldor::engine {
namespace {
// Builds one collation table at compile time and returns it for every language except 0. Each byte
// has a single element whose first value is the byte itself, and the case maps change only ASCII
// letters.
constexpr auto MakeStarts() {
    std::array<std::uint16_t, 257> s{};
    for (int i = 0; i < 257; ++i) s[i] = static_cast<std::uint16_t>(i);
    return s;
}
constexpr auto MakeElements() {
    std::array<TCollationElement, 256> e{};
    for (int i = 0; i < 256; ++i) e[i] = {static_cast<std::uint16_t>(i), 0, 0};
    return e;
}
constexpr auto MakeCase(bool upper) {
    std::array<std::uint8_t, 256> m{};
    for (int i = 0; i < 256; ++i) {
        m[i] = static_cast<std::uint8_t>(i);
        // The cases lie 32 apart in ASCII: 'a' is 97 and 'A' is 65.
        if (upper && i >= 'a' && i <= 'z') m[i] = static_cast<std::uint8_t>(i - 32);
        if (!upper && i >= 'A' && i <= 'Z') m[i] = static_cast<std::uint8_t>(i + 32);
    }
    return m;
}
constexpr auto kStarts = MakeStarts();
constexpr auto kElements = MakeElements();
constexpr auto kUpper = MakeCase(true);
constexpr auto kLower = MakeCase(false);
constexpr TCollationTable kTable = {"root",  1252, kStarts.data(), kElements.data(),
                                    nullptr, 0,    kUpper.data(),  kLower.data()};
}  // namespace

// The sort ID is ignored. Language 0 gives null, so callers must test the result.
const TCollationTable* FindCollationTable(TLanguageID language, TSortID) {
    return language == 0 ? nullptr : &kTable;
}

}  // namespace veldor::engine
