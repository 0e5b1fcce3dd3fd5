// Languages and sort orders. Every table and session carries a language ID
// and a sort ID; together they choose the collation, the case mapping and the
// text formats. The list below is fixed at compile time, in the order the
// engine has always presented it (index 0 is the engine's own byte-wise
// "ANSI Standard"). Each language also names the 8-bit code page its table
// text is stored in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::engine {

using TLanguageID = std::uint16_t;
using TSortID = std::uint16_t;
using TLocaleID = std::uint32_t;

constexpr TLanguageID kLanguageAnsiStandard = 0;
constexpr TLanguageID kLanguageUSEnglish = 0x0409;

constexpr TSortID kSortDefault = 0;
constexpr TSortID kSortGermanPhoneBook = 1;

struct TLanguageConstant {
    const char* name;
    TLanguageID id;
    std::uint16_t codePage;  // the ANSI code page of the language's table text
};

// The whole list, index 0 first.
std::span<const TLanguageConstant> GetLanguageConstants();

// Sub-language in bits 10-15, primary language (its low 8 bits) in bits 0-9.
constexpr TLanguageID MakeLanguageID(std::uint16_t primary, std::uint16_t sub) {
    return static_cast<TLanguageID>(sub * 1024 + (primary & 0xFF));
}

constexpr TLocaleID MakeLocaleID(TLanguageID language, TSortID sort) {
    return static_cast<TLocaleID>(sort) * 65536u + language;
}
constexpr TLanguageID LanguageOfLocale(TLocaleID locale) {
    return static_cast<TLanguageID>(locale & 0xFFFF);
}
constexpr TSortID SortOfLocale(TLocaleID locale) {
    return static_cast<TSortID>(locale >> 16);
}

// Names compare without regard to case.
bool IsValidLanguageConstant(std::string_view name);
TLanguageID ConvertLanguageConstantToID(std::string_view name);  // 0 when not found

// -1 for an index or ID outside the list.
int GetLanguageIDFromIndex(int index);
int GetIndexFromLanguageID(TLanguageID id);

// The code page of a language's table text; 1252 for an ID outside the list.
std::uint16_t GetLanguageCodePage(TLanguageID id);

// Sort orders: every language has "Default Order" (sort 0); the German
// languages also have "German Phone Book Order" (sort 1).
void GetSortIDs(int languageIndex, std::vector<std::string>& names);
bool IsValidSortConstant(TLanguageID language, std::string_view name);
TSortID ConvertSortConstantToID(TLanguageID language, std::string_view name);  // 0 when not found
int GetSortIDFromIndex(int languageIndex, int sortIndex);                      // -1 when invalid
int GetIndexFromSortID(int languageIndex, TSortID sort);                       // -1 when invalid
std::string GetSortIDStringFromIndex(int languageIndex, int sortIndex);        // "" when invalid

// Whether the engine can serve this language and sort (the list has the
// language and the language offers the sort).
bool IsLanguageAvailable(TLanguageID language, TSortID sort);

}  // namespace veldor::engine
