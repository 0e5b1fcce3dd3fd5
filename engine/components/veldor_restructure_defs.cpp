/*
 * Holds the edited field and index lists of a restructure and turns single entries into engine
 * records. An insertion is validated before the list changes, so a refused definition leaves it as
 * it was. Order matters in both lists, and positions are plain vector positions. References and
 * pointers handed out point into the vector, so they hold only until the list next changes.
 * Encoding is separate from editing and reads one definition at a time.
 */
#include "engine/components/veldor_restructure_defs.h"

#include "engine/components/veldor_field_mapping.h"
#include "engine/storage/field_types.h"
#include "platform/data/database_error.h"
#include "platform/data/field_defs.h"

#include <algorithm>

namespace veldor::engine {

using namespace veldor::platform;

namespace {

constexpr int kMaxBcdSize = 8;

// The target is the position in the finished list. Moving 0 to 2 in A, B, C first erases A,
// leaving B, C, and then inserts at 2, giving B, C, A. Both positions are tested before anything
// changes.
template <class Item>
void MoveItem(std::vector<Item>& items, std::size_t from, std::size_t to) {
    if (from >= items.size() || to >= items.size()) throw EDatabaseError("List index out of bounds");
    // A copy, not a reference: the erase below destroys or overwrites the element.
    Item item = items[from];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), item);
}

template <class Item>
int FindByName(const std::vector<Item>& items, const std::string& name) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (SameText(items[i].Name, name)) return static_cast<int>(i);
    return -1;
}

// The engine type decides, not the platform type, so platform types that map to the same engine
// type share one rule. Strings and byte fields need 1 to kMaxFieldSize, BCD takes 0 to 8, and the
// rest must leave the size at 0; a size of 4 is refused there.
bool SizeFits(TFieldType type, int size) {
    std::uint8_t engineType = 0, subtype = 0;
    EngineFieldType(type, engineType, subtype);
    if (engineType == fldString || engineType == fldBytes || engineType == fldVarBytes)
        return size >= 1 && size <= kMaxFieldSize;
    if (engineType == fldBCD) return size >= 0 && size <= kMaxBcdSize;
    return size == 0;
}

}  // namespace

// Tests a definition against the list as it stands, so it must run before the insertion;
// afterwards the name would be found as its own duplicate.
void TRestructureFieldDefs::Check(const TRestructureFieldDef& definition) const {
    if (definition.Name.empty()) throw EDatabaseError("Field name missing");
    if (IndexOf(definition.Name) >= 0) throw EDatabaseError("Duplicate field name '" + definition.Name + "'");
    if (!SizeFits(definition.DataType, definition.Size)) throw EDatabaseError("Invalid field size");
}

TRestructureFieldDef& TRestructureFieldDefs::Add(const TRestructureFieldDef& definition) {
    return Insert(items_.size(), definition);
}

TRestructureFieldDef& TRestructureFieldDefs::Insert(std::size_t index, const TRestructureFieldDef& definition) {
    Check(definition);
    // A position past the end appends: with 3 entries, index 10 becomes 3.
    index = std::min(index, items_.size());
    return *items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), definition);
}

void TRestructureFieldDefs::Delete(std::size_t index) {
    if (index >= items_.size()) throw EDatabaseError("List index out of bounds");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TRestructureFieldDefs::Move(std::size_t from, std::size_t to) {
    MoveItem(items_, from, to);
}

int TRestructureFieldDefs::IndexOf(const std::string& name) const {
    return FindByName(items_, name);
}

TRestructureFieldDef* TRestructureFieldDefs::Find(const std::string& name) {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : &items_[static_cast<std::size_t>(index)];
}

TRestructureIndexDef& TRestructureIndexDefs::Add(const TRestructureIndexDef& definition) {
    return Insert(items_.size(), definition);
}

TRestructureIndexDef& TRestructureIndexDefs::Insert(std::size_t index, const TRestructureIndexDef& definition) {
    // An empty index name is not refused as such, unlike an empty field name.
    if (IndexOf(definition.Name) >= 0) throw EDatabaseError("Duplicate index name '" + definition.Name + "'");
    index = std::min(index, items_.size());
    return *items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), definition);
}

void TRestructureIndexDefs::Delete(std::size_t index) {
    if (index >= items_.size()) throw EDatabaseError("List index out of bounds");
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TRestructureIndexDefs::Move(std::size_t from, std::size_t to) {
    MoveItem(items_, from, to);
}

int TRestructureIndexDefs::IndexOf(const std::string& name) const {
    return FindByName(items_, name);
}

TRestructureIndexDef* TRestructureIndexDefs::Find(const std::string& name) {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : &items_[static_cast<std::size_t>(index)];
}

// Matches on the leading fields, in order: a search for A and B accepts an index on A, B, C but
// not one on B, A. An empty field list finds nothing.
const TRestructureIndexDef* TRestructureIndexDefs::GetIndexForFields(const std::string& fields,
                                                                     bool caseInsensitive) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    for (const TRestructureIndexDef& index : items_) {
        // The flag must agree both ways, so a case-sensitive search passes over a case-insensitive
        // index.
        if (caseInsensitive != ((index.Options & ixCaseInsensitive) != 0)) continue;
        const std::vector<std::string> have = SplitFieldNames(index.Fields);
        // The length test also keeps std::equal inside the shorter list, since it is given no end
        // for the second range.
        if (wanted.empty() || have.size() < wanted.size()) continue;
        if (std::equal(wanted.begin(), wanted.end(), have.begin(), SameText)) return &index;
    }
    return nullptr;
}

// Prefers a case-sensitive index, wherever it stands in the list, and takes a case-insensitive one
// only when there is none.
const TRestructureIndexDef& TRestructureIndexDefs::FindIndexForFields(const std::string& fields) const {
    const TRestructureIndexDef* index = GetIndexForFields(fields, false);
    if (index == nullptr) index = GetIndexForFields(fields, true);
    if (index == nullptr) throw EDatabaseError("No index for fields '" + fields + "'");
    return *index;
}

TFieldDefinition EncodeRestructureFieldDefinition(const TRestructureFieldDef& definition) {
    TFieldDefinition field = EncodeFieldDefinition(definition.Name, definition.Size, definition.DataType);
    // Passed on unchanged, since the number links a kept field to its existing data.
    field.SetNumber(definition.FieldNo);
    field.SetRequired(definition.Required);
    field.SetCharCase(definition.CharCase);
    field.SetDescription(definition.Description);
    field.SetMinimum(definition.Minimum);
    field.SetMaximum(definition.Maximum);
    field.SetDefault(definition.Default);
    return field;
}

// The field numbers come from the caller, already resolved; the names in the definition's Fields
// are not read here.
TIndexDefinition EncodeRestructureIndexDefinition(const TRestructureIndexDef& definition,
                                                  const std::vector<std::uint16_t>& fieldNumbers) {
    TIndexDefinition index = EncodeIndexDefinition(definition.Name, definition.Options, fieldNumbers);
    index.SetCompression(definition.Compression);
    return index;
}

}  // namespace veldor::engine
