/*
 * Keeps field and index definitions in the order they were added and finds them by a linear search
 * that ignores letter case. Both Add methods look the name up first, so a duplicate is refused
 * before the collection changes. Index lookup splits both field lists into trimmed names and
 * compares them pairwise from the front.
 */
#include "platform/data/field_defs.h"

#include "platform/data/database_error.h"

#include <algorithm>
#include <cctype>

namespace veldor::platform {

bool SameText(const std::string& a, const std::string& b) {
    // The four-iterator form makes texts of different length unequal. The casts matter because
    // toupper is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> SplitFieldNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        // For a name of blanks alone the previous line has already erased everything; here npos +
        // 1 wraps to 0, so the erase is harmless.
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

// Numbers fields by insertion order, from 1. The reference lets the caller set the remaining
// members, but another Add may reallocate the vector and invalidate it.
TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (name.empty()) throw EDatabaseError("Field name missing");
    if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
    TFieldDef definition;
    definition.Name = name;
    definition.DataType = type;
    definition.Size = size;
    definition.Required = required;
    definition.FieldNo = static_cast<int>(items_.size()) + 1;
    items_.push_back(definition);
    return items_.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate index name '" + name + "'");
    items_.push_back(TIndexDef{name, fields, options});
    return items_.back();
}

int TIndexDefs::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

// Field order counts: an index on "City;Name" serves "city" but not "Name". The result points into
// items_, so it must not be kept across Add or Clear.
const TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields,
                                               bool caseInsensitive) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    for (const TIndexDef& index : items_) {
        if (caseInsensitive != ((index.Options & ixCaseInsensitive) != 0)) continue;
        const std::vector<std::string> have = SplitFieldNames(index.Fields);
        // Guarantees that the three-iterator equal below cannot run past the end of have.
        if (have.size() < wanted.size() || wanted.empty()) continue;
        if (std::equal(wanted.begin(), wanted.end(), have.begin(), SameText)) return &index;
    }
    return nullptr;
}

}  // namespace veldor::platform
