// TDataCursor: key ranges of filter terms over the table's indexes, and the
// walks that mark or count them. Range bounds are first-field prefixes
// built by the key builder itself (as stored keys are), compared in the
// index's own ordering, so descending fields, languages and the extreme
// keys need no special cases; where NULLs lie is found by comparing the
// NULL prefix with the value's.
#include "engine/cursor/data_cursor.h"

#include "engine/expr/exp_evaluate.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_tree.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace veldor::engine {

namespace {

using TKey = std::vector<std::uint8_t>;

// Where a field's values and NULLs lie in one index.
struct TFieldOrder {
    TKey nullPrefix;
    bool valuesAscending = true;  // NULLs come first
    std::uint32_t length = 0;
};

TKeyRange MakeRange(const TFieldOrder& order, TKey low, TKey high,
                    std::vector<TKey> excluded = {}) {
    TKeyRange range;
    range.low = std::move(low);
    range.high = std::move(high);
    range.excluded = std::move(excluded);
    range.prefixLength = order.length;
    return range;
}

// Every value (no NULL): one end is open, the other is the NULL prefix.
TKeyRange Values(const TFieldOrder& o) {
    if (o.valuesAscending) return MakeRange(o, o.nullPrefix, {}, {o.nullPrefix});
    return MakeRange(o, {}, o.nullPrefix, {o.nullPrefix});
}

// The values after (before) `p` in key order, `p` itself included or not.
TKeyRange After(const TFieldOrder& o, const TKey& p, bool inclusive) {
    TKeyRange range = Values(o);
    range.low = p;
    if (!inclusive) range.excluded.push_back(p);
    return range;
}

TKeyRange Before(const TFieldOrder& o, const TKey& p, bool inclusive) {
    TKeyRange range = Values(o);
    range.high = p;
    if (!inclusive) range.excluded.push_back(p);
    return range;
}

const TExpToken* OperandField(const TExpToken* operand, bool& upper) {
    upper = IsUpperField(operand);
    if (upper) return operand->Left;
    return operand != nullptr && operand->NodeClass == enFIELD ? operand : nullptr;
}

struct TFlagGuard {
    explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;
    bool& flag_;
};

// The key ranges of "field op constants" (NULL constants left out: only
// the NULL keys can equal them, and ordering comparisons with NULL are
// never indexed). Prefixes of a partial comparison are shorter than the
// field and compared at their own length.
bool ComparisonRanges(TExpOperator op, const TFieldOrder& order, const std::vector<TKey>& prefixes,
                      std::vector<TKeyRange>& ranges) {
    const bool asc = order.valuesAscending;
    const bool between = op == eoBETWEEN || op == eoNOTBETWEEN;
    const bool equality = op == eoEQ || op == eoNE || op == eoIN || op == eoNOTIN;
    if (prefixes.empty() || (between && prefixes.size() != 2)) return equality;
    const TKey& first = prefixes.front();
    switch (op) {
    case eoEQ:
    case eoNE:
    case eoIN:
    case eoNOTIN:
        for (const TKey& p : prefixes) {
            TKeyRange range = MakeRange(order, p, p);
            range.prefixLength = static_cast<std::uint32_t>(p.size());
            ranges.push_back(std::move(range));
        }
        return true;
    case eoGT:
    case eoGE:
        ranges.push_back(asc ? After(order, first, op == eoGE) : Before(order, first, op == eoGE));
        return true;
    case eoLT:
    case eoLE:
        ranges.push_back(asc ? Before(order, first, op == eoLE) : After(order, first, op == eoLE));
        return true;
    case eoBETWEEN:
    case eoNOTBETWEEN:
        ranges.push_back(asc ? MakeRange(order, first, prefixes[1], {order.nullPrefix})
                             : MakeRange(order, prefixes[1], first, {order.nullPrefix}));
        return true;
    default:
        return false;
    }
}

// A page read inside a filter build: false when the table changed (the
// cursor's stamps are then current, so the restarted build sees it once).
bool FilterReadLock(void* context) {
    auto& cursor = *static_cast<TDataCursor*>(context);
    if (cursor.GetTable()->ReadLockTable()) {
        cursor.PerformChangeDetection();
        return false;
    }
    return !cursor.PerformChangeDetection();
}

}  // namespace

TIndexKeys TDataCursor::MakeIndexKeys(std::uint8_t slot) const {
    const TIndexDefinition definition = table_->IndexFile().GetIndexDefinition(slot);
    std::vector<TFieldDefinition> fields;
    for (std::uint8_t i = 0; i < definition.GetFieldCount(); ++i) {
        const TFieldDefinition* field = table_->GetKeyField(definition.GetField(i));
        if (field == nullptr) RaiseError(ec::kIndexBuffersCorrupt, tableName_);
        fields.push_back(*field);
    }
    return TIndexKeys(definition, slot, std::move(fields), languageId_, sortId_);
}

bool TDataCursor::ChangeToIndexForField(std::uint16_t field, bool caseInsensitive, bool anyCase,
                                        std::uint8_t& slot) {
    if (!table_->IndexFile().GetIsOpen() || field < 1 || field > GetPhysicalFieldCount())
        return false;
    const TFieldDefinition& definition = GetPhysicalFieldDefinitionByPos(field);
    const bool matchCase = !anyCase && definition.GetType() == fldString;
    TIndexFile& file = table_->IndexFile();
    const std::uint8_t first = table_->HasPrimaryIndex() ? 0 : 1;
    for (std::uint16_t s = first; s <= file.GetIndexCount(); ++s) {
        const TIndexDefinition index = file.GetIndexDefinition(static_cast<std::uint8_t>(s));
        if (index.GetFieldCount() == 0 || index.GetField(0) != definition.GetNumber()) continue;
        if (matchCase && index.GetCaseInsensitive() != caseInsensitive) continue;
        if (index.GetKeySize() < definition.GetStorageSize() + 1u) continue;
        slot = static_cast<std::uint8_t>(s);
        return true;
    }
    return false;
}

// The first-field prefix of the key of a record holding `constant` (none
// or NULL: the NULL prefix).
std::vector<std::uint8_t> TDataCursor::FieldKey(const TIndexKeys& keys, std::uint16_t field,
                                                const TExpToken* constant) {
    std::vector<std::uint8_t> record(std::max<std::size_t>(recordSize_, GetPhysicalRecordSize()),
                                     0);
    ClearRecord(record.data());
    if (constant != nullptr && !constant->IsNull)
        PutPhysicalField(field, record.data(), constant->Value());
    std::vector<std::uint8_t> key(std::max<std::size_t>(keys.GetKeySize(), kKeyBufferSize), 0);
    keys.GetKeyValues(record.data(), key.data());
    const std::uint32_t length = GetPhysicalFieldDefinitionByPos(field).GetStorageSize() + 1u;
    key.resize(length);
    return key;
}

// Whether the node holds for a record whose field is NULL: ordering
// comparisons see a NULL as zero or empty, so an index must add the NULL
// keys exactly where evaluation would.
bool TDataCursor::TrueForNull(const TExpToken* node) {
    std::vector<std::uint8_t> record(recordSize_, 0);
    ClearRecord(record.data());
    TExpTokenPtr result =
        EvaluateExpressionToken(node, record.data(), this, &TDataCursor::EvaluateFilterFieldData,
                                static_cast<TLanguageID>(languageId_), sortId_);
    return IsTrue(*result);
}

// The value ranges of an indexable node; `negated` when the node holds for
// the records outside them (NULLs aside), `withNulls` when it holds for NULLs.
bool TDataCursor::IndexedLeafRanges(const TExpToken* node, const TIndexKeys& keys,
                                    std::vector<TKeyRange>& ranges, bool& negated,
                                    bool& withNulls) {
    bool upper = false;
    const TExpToken* field = OperandField(node->Left, upper);
    if (field == nullptr) return false;
    TFieldOrder order;
    order.nullPrefix = FieldKey(keys, field->FieldNumber, nullptr);
    order.length = static_cast<std::uint32_t>(order.nullPrefix.size());
    negated = node->Operator == eoNOTBLANK || node->Operator == eoNE || node->Operator == eoNOTIN ||
              node->Operator == eoNOTBETWEEN;
    withNulls = false;
    if (node->NodeClass == enUNARY) {
        ranges.push_back(MakeRange(order, order.nullPrefix, order.nullPrefix));
        return true;
    }
    withNulls = TrueForNull(node);
    std::vector<TKey> prefixes;
    for (const TExpToken* value = node->Right; value != nullptr; value = value->Right) {
        if (value->IsNull) continue;
        prefixes.push_back(FieldKey(keys, field->FieldNumber, value));
        if (node->NodeClass == enCOMPARE && node->PartialLength > 0)
            prefixes.back().resize(1u + node->PartialLength);
    }
    // A value's prefix tells where the NULLs lie (they differ in the first byte).
    if (!prefixes.empty())
        order.valuesAscending =
            keys.CompareKeys(order.nullPrefix.data(), prefixes.front().data(),
                             static_cast<std::uint32_t>(prefixes.front().size())) < 0;
    return ComparisonRanges(static_cast<TExpOperator>(node->Operator), order, prefixes, ranges);
}

bool TDataCursor::BuildIndexedBitmap(const TExpToken* node, TRecordsBitmap& bitmap,
                                     bool countFirst) {
    bool upper = false;
    const TExpToken* field = OperandField(node->Left, upper);
    std::uint8_t slot = 0;
    const bool anyCase = node->NodeClass == enUNARY;
    if (field == nullptr ||
        !ChangeToIndexForField(field->FieldNumber, upper || node->NoCase, anyCase, slot))
        RaiseError(ec::kIndexBuffersCorrupt, tableName_);
    const TIndexKeys keys = MakeIndexKeys(slot);
    std::vector<TKeyRange> ranges;
    bool negated = false;
    bool withNulls = false;
    if (!IndexedLeafRanges(node, keys, ranges, negated, withNulls))
        RaiseError(ec::kIndexBuffersCorrupt, tableName_);
    TRecordsBitmapPtr part = TakeRecordsBitmap();
    part->SetNumOfBits(bitmap.GetNumOfBits());
    bitmap.ClearBits();
    for (const TKeyRange& range : ranges) {
        if (!MarkIndexedRange(keys, range, countFirst, *part)) return false;
        bitmap.OrBits(*part);
    }
    if (node->NodeClass == enUNARY) {
        if (negated) bitmap.NotBits();
        return true;
    }
    if (!negated && !withNulls) return true;
    TFieldOrder order;
    const TKey nulls = FieldKey(keys, field->FieldNumber, nullptr);
    order.length = static_cast<std::uint32_t>(nulls.size());
    if (!NavigateIndexedRecords(keys, MakeRange(order, nulls, nulls), *part)) return false;
    if (negated) {
        bitmap.OrBits(*part);
        bitmap.NotBits();
    }
    if (withNulls) bitmap.OrBits(*part);
    return true;
}

namespace {

// Descends to the leaf holding the first key not below `start` (the
// leftmost leaf when `start` is empty); `position` is that entry.
bool FindStartLeaf(TIndexFile& file, TIndexCursor& cursor, const TKey& start, TPageHold& hold,
                   std::uint16_t& position) {
    TPage* page = nullptr;
    if (!file.GetRootPage(cursor, page)) return false;
    hold.Ref() = page;
    std::set<std::int32_t> path;
    while (page != nullptr) {
        std::int64_t count = 0;
        if (start.empty()) {
            page->SetWorkPosition(1);
        } else {
            page->BeginRangeScan(cursor, count, start.data());
        }
        position = page->GetWorkPosition();
        if (page->IsLeaf()) return true;
        if (path.size() >= kMaxTreeDepth || !path.insert(page->GetPageOffset()).second ||
            position < 1 || position > page->GetNumberOfKeyEntries())
            RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName());
        const std::int32_t child = page->GetPointer(position);
        TPage* next = nullptr;
        if (!file.GetPage(cursor, child, next)) return false;
        file.PutPage(hold.Ref());
        hold.Ref() = next;
        if (next->IsRoot()) RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName());
        page = next;
    }
    return true;
}

// Of the two fills after the low prefix, the lower (the lowest full key
// with that prefix) or, when keys equal to the prefix are outside, the
// higher (the highest full key with it).
TKey DescentKey(const TIndexKeys& keys, const TKeyRange& range) {
    if (range.low.empty()) return {};
    const std::uint32_t size = keys.GetKeySize();
    TKey low(std::max<std::size_t>(size, range.low.size()), 0);
    std::memcpy(low.data(), range.low.data(), range.low.size());
    TKey high = low;
    keys.SetLowBytes(low.data(), static_cast<std::uint32_t>(range.low.size()));
    keys.SetHighBytes(high.data(), static_cast<std::uint32_t>(range.low.size()));
    const bool lowFirst = keys.CompareKeys(low.data(), high.data(), size) <= 0;
    return lowFirst != range.lowExclusive ? low : high;
}

enum class TEntry { Before, Inside, Excluded, After };

TEntry Classify(const TIndexKeys& keys, const TKeyRange& range, const std::uint8_t* key) {
    const std::uint32_t length = range.prefixLength;
    if (!range.low.empty()) {
        const int order = keys.CompareKeys(key, range.low.data(), length);
        if (order < 0 || (order == 0 && range.lowExclusive)) return TEntry::Before;
    }
    if (!range.high.empty()) {
        const int order = keys.CompareKeys(key, range.high.data(), length);
        if (order > 0 || (order == 0 && range.highExclusive)) return TEntry::After;
    }
    for (const TKey& excluded : range.excluded)
        if (keys.CompareKeys(key, excluded.data(), static_cast<std::uint32_t>(excluded.size())) ==
            0)
            return TEntry::Excluded;
    return TEntry::Inside;
}

// Visits the record numbers of the range's keys until `visit` answers
// false; false on a table change.
template <typename Visit>
bool WalkRange(TDataCursor& cursor, const TIndexKeys& keys, const TKeyRange& range, Visit visit) {
    if (!range.low.empty() && !range.high.empty() &&
        keys.CompareKeys(range.low.data(), range.high.data(), range.prefixLength) > 0)
        return true;
    TIndexFile& file = cursor.GetTable()->IndexFile();
    TFilterIndexCursor pages(keys, &cursor, &FilterReadLock);
    TPageHold hold(file);
    std::uint16_t position = 1;
    if (!FindStartLeaf(file, pages, DescentKey(keys, range), hold, position)) return false;
    for (std::int32_t steps = 0; hold.Get() != nullptr; ++steps) {
        if (steps > file.GetPageCount()) RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName());
        TPage* page = hold.Get();
        for (std::uint16_t at = std::max<std::uint16_t>(position, 1);
             at <= page->GetNumberOfKeyEntries(); ++at) {
            const TEntry entry = Classify(keys, range, page->GetKey(at));
            if (entry == TEntry::After) return true;
            if (entry != TEntry::Inside) continue;
            const std::int32_t number = page->GetPointer(at);
            if (number < 1) RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName());
            if (!visit(number)) return true;
        }
        const std::int32_t right = page->GetRightPageOffset();
        if (right == 0) return true;
        TPage* next = nullptr;
        if (!file.GetPage(pages, right, next)) return false;
        file.PutPage(hold.Ref());
        hold.Ref() = next;
        if (!next->IsLeaf() || next->GetLeftPageOffset() != page->GetPageOffset())
            RaiseError(ec::kIndexBuffersCorrupt, file.GetTableName());
        position = 1;
    }
    return true;
}

}  // namespace

bool TDataCursor::NavigateIndexedRecords(const TIndexKeys& keys, const TKeyRange& range,
                                         TRecordsBitmap& bitmap) {
    bitmap.ClearBits();
    const std::int32_t size = bitmap.GetNumOfBits();
    return WalkRange(*this, keys, range, [&](std::int32_t number) {
        // Keys of records appended since the bitmap was sized are left to
        // the next rebuild.
        if (number <= size) bitmap.SetBit(number);
        return true;
    });
}

std::int64_t TDataCursor::CountIndexedRecords(const TIndexKeys& keys, const TKeyRange& range,
                                              std::int64_t limit) {
    std::int64_t count = 0;
    const bool complete = WalkRange(*this, keys, range, [&](std::int32_t) {
        ++count;
        return limit <= 0 || count < limit;
    });
    return complete ? count : -1;
}

namespace {

bool Within(const TIndexKeys& keys, const TKeyRange& range, const TKey& key) {
    const auto length = std::min(static_cast<std::uint32_t>(key.size()), range.prefixLength);
    if (!range.low.empty()) {
        const int order = keys.CompareKeys(key.data(), range.low.data(), length);
        if (order < 0 || (order == 0 && range.lowExclusive)) return false;
    }
    if (range.high.empty()) return true;
    const int order = keys.CompareKeys(key.data(), range.high.data(), length);
    return order < 0 || (order == 0 && !range.highExclusive);
}

// The keys outside `range`: those below and above its bounds (a bound at
// the extreme key leaves its side empty, found with one descent) and those
// of the prefixes it leaves out.
std::vector<TKeyRange> Complement(const TIndexKeys& keys, const TKeyRange& range) {
    std::vector<TKeyRange> parts;
    if (!range.low.empty()) {
        TKeyRange below;
        below.high = range.low;
        below.highExclusive = !range.lowExclusive;
        below.prefixLength = range.prefixLength;
        parts.push_back(std::move(below));
    }
    if (!range.high.empty()) {
        TKeyRange above;
        above.low = range.high;
        above.lowExclusive = !range.highExclusive;
        above.prefixLength = range.prefixLength;
        parts.push_back(std::move(above));
    }
    for (const TKey& excluded : range.excluded) {
        if (!Within(keys, range, excluded)) continue;
        TKeyRange equal;
        equal.low = equal.high = excluded;
        equal.prefixLength = static_cast<std::uint32_t>(excluded.size());
        parts.push_back(std::move(equal));
    }
    return parts;
}

}  // namespace

bool TDataCursor::BuildOptimizedIndexedBitmap(const TIndexKeys& keys, const TKeyRange& range,
                                              TRecordsBitmap& bitmap) {
    bitmap.ClearBits();
    TRecordsBitmapPtr part = TakeRecordsBitmap();
    part->SetNumOfBits(bitmap.GetNumOfBits());
    for (const TKeyRange& outside : Complement(keys, range)) {
        if (!NavigateIndexedRecords(keys, outside, *part)) return false;
        bitmap.OrBits(*part);
    }
    bitmap.NotBits();
    return true;
}

// With count first on a table without a language, a range holding more
// than half of the records is marked from its complement. Counting stops
// as soon as the answer is known.
bool TDataCursor::MarkIndexedRange(const TIndexKeys& keys, const TKeyRange& range,
                                   bool countFirst, TRecordsBitmap& bitmap) {
    if (countFirst && languageId_ == 0) {
        const std::int64_t actual = table_->IndexFile().GetActualRecordCount();
        const std::int64_t count = CountIndexedRecords(keys, range, actual / 2 + 1);
        if (count < 0) return false;
        if (actual - count < count) return BuildOptimizedIndexedBitmap(keys, range, bitmap);
    }
    return NavigateIndexedRecords(keys, range, bitmap);
}

std::int64_t TDataCursor::GetOptimizationCount(const TExpToken* node) {
    TRecordsBitmapPtr marked = TakeRecordsBitmap();
    marked->SetNumOfBits(table_->DataFile().GetPhysicalRecordsUsed());
    if (!BuildIndexedBitmap(node, *marked)) return -1;
    if (live_->GetNumOfBits() > 0) {
        marked->AndBits(*live_);
        DropDeletedRecords(*marked);
    }
    return marked->GetTotalBitsSet();
}

}  // namespace veldor::engine
