// The language list and the sort orders each language offers.
#include "engine/text/language_list.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace veldor::engine {
namespace {

// Answers lookups over two compile-time tables, one of languages and one of sort orders, by name,
// ID or position. The tables are constant, so the calls need no lock and no set-up order. Language
// queries scan kLanguages from the front; sort queries ask SortCount how many leading entries of
// kSorts the language may use, after turning an ID into a position where they are given one. A
// failed ID lookup gives -1, for which SortCount returns 0, so an unknown language simply offers
// no sorts.
constexpr std::array<TLanguageConstant, 99> kLanguages = {{
    {"ANSI Standard", 0x0000, 1252},
    {"Afrikaans", 0x0436, 1252},
    {"Albanian", 0x041c, 1250},
    {"Arabic (Saudi Arabia)", 0x0401, 1256},
    {"Arabic (Iraq)", 0x0801, 1256},
    {"Arabic (Egypt)", 0x0c01, 1256},
    {"Arabic (Libya)", 0x1001, 1256},
    {"Arabic (Algeria)", 0x1401, 1256},
    {"Arabic (Morocco)", 0x1801, 1256},
    {"Arabic (Tunisia)", 0x1c01, 1256},
    {"Arabic (Oman)", 0x2001, 1256},
    {"Arabic (Yemen)", 0x2401, 1256},
    {"Arabic (Syria)", 0x2801, 1256},
    {"Arabic (Jordan)", 0x2c01, 1256},
    {"Arabic (Lebanon)", 0x3001, 1256},
    {"Arabic (Kuwait)", 0x3401, 1256},
    {"Arabic (U.A.E)", 0x3801, 1256},
    {"Arabic (Bahrain)", 0x3c01, 1256},
    {"Arabic (Qatar)", 0x4001, 1256},
    {"Basque", 0x042d, 1252},
    {"Belarusian", 0x0423, 1251},
    {"Bulgarian", 0x0402, 1251},
    {"Catalan", 0x0403, 1252},
    {"Croatian", 0x041a, 1250},
    {"Czech", 0x0405, 1250},
    {"Danish", 0x0406, 1252},
    {"Dutch (Standard)", 0x0413, 1252},
    {"Dutch (Belgian)", 0x0813, 1252},
    {"English (USA)", 0x0409, 1252},
    {"English (UK)", 0x0809, 1252},
    {"English (Australian)", 0x0c09, 1252},
    {"English (Canadian)", 0x1009, 1252},
    {"English (New Zealand)", 0x1409, 1252},
    {"English (Irish)", 0x1809, 1252},
    {"English (South Africa)", 0x1c09, 1252},
    {"English (Jamaica)", 0x2009, 1252},
    {"English (Caribbean)", 0x2409, 1252},
    {"English (Belize)", 0x2809, 1252},
    {"English (Trinidad)", 0x2c09, 1252},
    {"Estonian", 0x0425, 1257},
    {"Faeroese", 0x0438, 1252},
    {"Farsi", 0x0429, 1256},
    {"Finnish", 0x040b, 1252},
    {"French (Standard)", 0x040c, 1252},
    {"French (Belgian)", 0x080c, 1252},
    {"French (Canadian)", 0x0c0c, 1252},
    {"French (Swiss)", 0x100c, 1252},
    {"French (Luxembourg)", 0x140c, 1252},
    {"German (Standard)", 0x0407, 1252},
    {"German (Swiss)", 0x0807, 1252},
    {"German (Austrian)", 0x0c07, 1252},
    {"German (Luxembourg)", 0x1007, 1252},
    {"German (Liechtenstein)", 0x1407, 1252},
    {"Greek", 0x0408, 1253},
    {"Hebrew", 0x040d, 1255},
    {"Hungarian", 0x040e, 1250},
    {"Icelandic", 0x040f, 1252},
    {"Indonesian", 0x0421, 1252},
    {"Italian (Standard)", 0x0410, 1252},
    {"Italian (Swiss)", 0x0810, 1252},
    {"Latvian", 0x0426, 1257},
    {"Lithuanian", 0x0427, 1257},
    {"Norwegian (Bokmal)", 0x0414, 1252},
    {"Norwegian (Nynorsk)", 0x0814, 1252},
    {"Polish", 0x0415, 1250},
    {"Portuguese (Standard)", 0x0816, 1252},
    {"Portuguese (Brazilian)", 0x0416, 1252},
    {"Romanian", 0x0418, 1250},
    {"Russian", 0x0419, 1251},
    {"Serbian (Latin)", 0x081a, 1250},
    {"Serbian (Cyrillic)", 0x0c1a, 1251},
    {"Slovak", 0x041b, 1250},
    {"Slovenian", 0x0424, 1250},
    {"Spanish (Castilian)", 0x040a, 1252},
    {"Spanish (Mexican)", 0x080a, 1252},
    {"Spanish (Modern)", 0x0c0a, 1252},
    {"Spanish (Guatemala)", 0x100a, 1252},
    {"Spanish (Costa Rica)", 0x140a, 1252},
    {"Spanish (Panama)", 0x180a, 1252},
    {"Spanish (Dominican Republic)", 0x1c0a, 1252},
    {"Spanish (Venezuela)", 0x200a, 1252},
    {"Spanish (Colombia)", 0x240a, 1252},
    {"Spanish (Peru)", 0x280a, 1252},
    {"Spanish (Argentina)", 0x2c0a, 1252},
    {"Spanish (Ecuador)", 0x300a, 1252},
    {"Spanish (Chile)", 0x340a, 1252},
    {"Spanish (Uruguay)", 0x380a, 1252},
    {"Spanish (Paraguay)", 0x3c0a, 1252},
    {"Spanish (Bolivia)", 0x400a, 1252},
    {"Spanish (El Salvador)", 0x440a, 1252},
    {"Spanish (Honduras)", 0x480a, 1252},
    {"Spanish (Nicaragua)", 0x4c0a, 1252},
    {"Spanish (Puerto Rico)", 0x500a, 1252},
    {"Swedish (Standard)", 0x041d, 1252},
    {"Swedish (Finland)", 0x081d, 1252},
    {"Thai", 0x041e, 874},
    {"Turkish", 0x041f, 1254},
    {"Ukranian", 0x0422, 1251},
    {"Vietnamese", 0x042a, 1258},
}};

// The German languages, the only ones with the phone-book order.
constexpr int kFirstGermanIndex = 48;
// Both bounds are inclusive positions in kLanguages: German (Standard) is entry 48 and German
// (Liechtenstein) entry 52. Adding or removing a language above that block shifts it, and both
// constants must move with it.
constexpr int kLastGermanIndex = 52;

// Lookups by name compare against name; internalName is only handed out, by
// GetSortIDStringFromIndex.
struct TSortConstant {
    const char* name;
    const char* internalName;
    TSortID id;
};
// Order matters because SortCount grants a prefix of this table: the sort that every language has
// must stay first.
constexpr std::array<TSortConstant, 2> kSorts = {{
    {"Default Order", "SRT_DEFAULT", kSortDefault},
    {"German Phone Book Order", "SRT_GERMAN_PHONE_BOOK", kSortGermanPhoneBook},
}};

bool SameText(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // toupper takes only unsigned char values or EOF, and a char above 0x7F is negative
               // where char is signed, hence the casts.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

int SortCount(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kLanguages.size())) return 0;
    bool german = languageIndex >= kFirstGermanIndex && languageIndex <= kLastGermanIndex;
    // Position 49 gives 2 and position 28, English (USA), gives 1.
    return german ? 2 : 1;
}

// Gives the position in kSorts of a name the language offers, or -1. "German Phone Book Order" is
// found at 1 for ID 0x0407 but not for 0x0409, whose count of 1 ends the loop after the default
// order.
int SortIndexOfName(TLanguageID language, std::string_view name) {
    int count = SortCount(GetIndexFromLanguageID(language));
    for (int i = 0; i < count; ++i) {
        if (SameText(kSorts[i].name, name)) return i;
    }
    return -1;
}

}  // namespace

std::span<const TLanguageConstant> GetLanguageConstants() {
    return kLanguages;
}

bool IsValidLanguageConstant(std::string_view name) {
    return std::any_of(kLanguages.begin(), kLanguages.end(),
                       [&](const TLanguageConstant& c) { return SameText(c.name, name); });
}

TLanguageID ConvertLanguageConstantToID(std::string_view name) {
    for (const TLanguageConstant& c : kLanguages) {
        if (SameText(c.name, name)) return c.id;
    }
    // 0 is also the ID of "ANSI Standard"; IsValidLanguageConstant tells that name from an unknown
    // one.
    return 0;
}

// Returns int rather than TLanguageID so that -1 stays distinct from every 16-bit ID.
int GetLanguageIDFromIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kLanguages.size())) return -1;
    return kLanguages[index].id;
}

// The result is a subscript into kLanguages, for example 48 for 0x0407, so it has to be tested for
// -1 before it is used as one.
int GetIndexFromLanguageID(TLanguageID id) {
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (kLanguages[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

std::uint16_t GetLanguageCodePage(TLanguageID id) {
    int index = GetIndexFromLanguageID(id);
    return index < 0 ? 1252 : kLanguages[index].codePage;
}

void GetSortIDs(int languageIndex, std::vector<std::string>& names) {
    // Old contents go first, so a position in names equals the sort index the other calls take,
    // and a language index outside the list leaves names empty.
    names.clear();
    for (int i = 0; i < SortCount(languageIndex); ++i) names.emplace_back(kSorts[i].name);
}

bool IsValidSortConstant(TLanguageID language, std::string_view name) {
    return SortIndexOfName(language, name) >= 0;
}

TSortID ConvertSortConstantToID(TLanguageID language, std::string_view name) {
    int index = SortIndexOfName(language, name);
    // A sort the language does not offer counts as not found: the phone book name under 0x0409
    // gives kSortDefault, just as "Default Order" does. IsValidSortConstant separates the two
    // cases.
    return index < 0 ? kSortDefault : kSorts[index].id;
}

int GetSortIDFromIndex(int languageIndex, int sortIndex) {
    // The limit is what the language offers, not the size of kSorts: sort index 1 is accepted only
    // for language positions 48 to 52.
    if (sortIndex < 0 || sortIndex >= SortCount(languageIndex)) return -1;
    return kSorts[sortIndex].id;
}

int GetIndexFromSortID(int languageIndex, TSortID sort) {
    for (int i = 0; i < SortCount(languageIndex); ++i) {
        if (kSorts[i].id == sort) return i;
    }
    return -1;
}

std::string GetSortIDStringFromIndex(int languageIndex, int sortIndex) {
    if (sortIndex < 0 || sortIndex >= SortCount(languageIndex)) return {};
    return kSorts[sortIndex].internalName;
}

bool IsLanguageAvailable(TLanguageID language, TSortID sort) {
    // ID 0x0407 with sort 1 goes through position 48 to sort index 1 and is available; 0x0409 with
    // sort 1 goes through position 28, finds no such sort and is not.
    return GetIndexFromSortID(GetIndexFromLanguageID(language), sort) >= 0;
}

}  // namespace veldor::engine
