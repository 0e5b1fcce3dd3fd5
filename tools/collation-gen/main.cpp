// collation-gen: writes the engine's collation tables and locale formats,
// and the golden orders its tests check them against.
//   collation-gen <engine/text folder> <golden folder>
#include "code_page.h"
#include "collation_builder.h"
#include "cpp_output.h"
#include "format_builder.h"
#include "golden_orders.h"

#include <unicode/uversion.h>

#include "engine/text/language_list.h"

#include <unicode/uloc.h>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>

using namespace collation_gen;
namespace ve = veldor::engine;

namespace {

// Takes the Windows language identifier to an ICU locale name, such as 0x0407 to "de_DE".
std::string LocaleOfLanguage(ve::TLanguageID language) {
    char name[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(language, name, sizeof name, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("no locale for language " + std::to_string(language));
    return name;
}

// Cuts off the keywords after "@", so that callers can append a keyword section of their own.
std::string BaseName(const std::string& locale) {
    char name[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_getBaseName(locale.c_str(), name, sizeof name, &status);
    return name;
}

// The collation locale of a language and sort: sort 1 is the phone-book order.
std::string CollationLocale(ve::TLanguageID language, ve::TSortID sort) {
    std::string locale = LocaleOfLanguage(language);
    // The phone-book order replaces any keywords, giving "de_DE@collation=phonebook" for German.
    // Other sorts keep the keywords ICU returned, as these can select a collation.
    return sort == ve::kSortGermanPhoneBook ? BaseName(locale) + "@collation=phonebook" : locale;
}

// The table index in uses points into tables. Tables are only appended, so an index stays valid
// once stored.
struct TGenerated {
    std::vector<TGenTable> tables;
    std::vector<TTableUse> uses;
    std::vector<TFormatsUse> formats;
};

TGenerated Generate() {
    TGenerated g;
    std::map<std::uint16_t, std::unique_ptr<TCodePage>> codePages;
    auto constants = ve::GetLanguageConstants();
    for (int index = 1; index < static_cast<int>(constants.size()); ++index) {
        const ve::TLanguageConstant& lang = constants[index];
        // The lookup inserts a null pointer for a new code page, and the next line fills it.
        // Languages with the same code page share one object.
        auto& cp = codePages[lang.codePage];
        if (!cp) cp = std::make_unique<TCodePage>(lang.codePage);
        std::vector<std::string> sorts;
        ve::GetSortIDs(index, sorts);
        for (int s = 0; s < static_cast<int>(sorts.size()); ++s) {
            auto sort = static_cast<ve::TSortID>(ve::GetSortIDFromIndex(index, s));
            std::string locale = CollationLocale(lang.id, sort);
            std::cerr << lang.name << " / " << sorts[s] << ": " << locale << '\n';
            TGenTable table = BuildCollationTable(locale, *cp);
            // Looks for an equal table already stored. The locale is not compared, so a shared
            // table keeps the locale of the first order that produced it.
            std::size_t found = 0;
            while (found < g.tables.size() && !g.tables[found].SameContent(table)) ++found;
            // When nothing matched, found equals the old size, which is the index the new table
            // gets.
            if (found == g.tables.size()) g.tables.push_back(std::move(table));
            g.uses.push_back({lang.id, sort, found});
        }
        // Some locales default to another calendar, Thai for one, and the patterns and month names
        // would follow it. BuildDates reads twelve months.
        std::string formatLocale = BaseName(LocaleOfLanguage(lang.id)) + "@calendar=gregorian";
        g.formats.push_back({lang.id, BuildFormats(formatLocale, *cp)});
    }
    return g;
}

void WriteGolden(const std::string& folder, const TGenerated& g) {
    // Binary mode keeps line ends as "\n" on Windows too, so the output does not depend on the
    // platform.
    std::ofstream out(folder + "/collation_orders.txt", std::ios::binary);
    out << "# Orders ICU " U_ICU_VERSION " gives with the engine's comparison flags; written by "
           "tools/collation-gen.\n";
    for (std::size_t t = 0; t < g.tables.size(); ++t) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> uses;
        // Collects the orders that share this table, in the order Generate met them. Each table
        // has at least one, since it is stored along with a use.
        for (const TTableUse& u : g.uses) {
            if (u.table == t) uses.emplace_back(u.language, u.sort);
        }
        TCodePage cp(g.tables[t].codePage);
        WriteGoldenOrders(out, uses, cp, g.tables[t]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: collation-gen <engine/text folder> <golden folder>\n";
        return 2;
    }
    try {
        // Everything is built before the first file is opened, so an exception from ICU data
        // leaves earlier output untouched.
        TGenerated g = Generate();
        std::ofstream collation(std::string(argv[1]) + "/collation_tables_data.cpp",
                                std::ios::binary);
        WriteCollationSource(collation, g.tables, g.uses);
        std::ofstream formats(std::string(argv[1]) + "/locale_formats_data.cpp", std::ios::binary);
        WriteFormatsSource(formats, g.formats);
        WriteGolden(argv[2], g);
        std::cerr << g.tables.size() << " collation tables for " << g.uses.size() << " orders\n";
    } catch (const std::exception& e) {
        std::cerr << "collation-gen: " << e.what() << '\n';
        // Exit code 1 means that generation threw, 2 that the arguments were wrong.
        return 1;
    }
    return 0;
}
