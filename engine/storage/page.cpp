// TPage: reading and writing page images, the three compressions of leaf
// entries, and the in-page entry operations and scans.
#include "engine/storage/page.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/index_file.h"
#include "engine/storage/little_endian.h"

#include <algorithm>
#include <cstring>

namespace veldor::engine {

namespace {

// Full compression stores d and t in one byte each.
constexpr std::uint16_t kMaxFullSpan = 255;
// The smallest compressed entry: a 2-byte count and the record number.
constexpr std::size_t kMinCompressedEntry = 6;
// 4083 / 6 = 680 entries, the count if no entry stored any key bytes. It bounds only the count;
// the bytes of a compressed leaf are checked through its compressed size.
constexpr std::uint16_t kMaxCompressedEntries = kPageEntryArea / kMinCompressedEntry;
// Non-leaf entries carry a child offset and a key count; leaf entries a
// record number; each keeps two spare bytes in the capacity rule.
constexpr std::uint16_t kNonLeafCapacityExtra = 10;
constexpr std::uint16_t kLeafCapacityExtra = 6;
constexpr std::uint16_t kNonLeafEntryExtra = 8;
constexpr std::uint16_t kLeafEntryExtra = 4;

std::uint16_t SharedPrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t n) {
    std::uint16_t d = 0;
    while (d < n && a[d] == b[d]) ++d;
    return d;
}

// Zero bytes counted backwards from `end` - 1, not below `begin`.
std::uint16_t TrailingZeros(const std::uint8_t* key, std::uint16_t begin, std::uint16_t end) {
    std::uint16_t t = 0;
    while (end - t > begin && key[end - t - 1] == 0) ++t;
    return t;
}

// How one compressed entry stores its key: the shared prefix d (restored
// from the previous key), the stored bytes d..body-t-1, t zero bytes up to
// body, and, when `suffix`, the 4 record-ID bytes at the key's end. t only
// counts bytes after the prefix, so the stored span is never negative.
struct TEntryShape {
    std::uint16_t d = 0;
    std::uint16_t t = 0;
    std::uint16_t body = 0;
    bool suffix = false;

    // A non-unique key of 20 bytes with body 16, d = 3 and t = 5 takes 2 + 8 + 4 + 4 = 18 bytes.
    std::size_t Size() const {
        return 2u + (body - t - d) + (suffix ? kRecordIdKeyBytes : 0u) + 4u;
    }
};

bool HasSuffix(const TPageSettings& s) {
    return !s.unique && s.keySize > kRecordIdKeyBytes;
}

std::uint16_t BodyLength(const TPageSettings& s) {
    return HasSuffix(s) ? static_cast<std::uint16_t>(s.keySize - kRecordIdKeyBytes) : s.keySize;
}

// Sizing and writing both go through here, so the same pair of keys must give the same shape each
// time. A null `previous` marks the page's first entry, which cannot share a prefix and so can be
// decoded on its own.
TEntryShape ShapeOf(const TPageSettings& s, const std::uint8_t* previous, const std::uint8_t* key) {
    const std::uint16_t k = s.keySize;
    TEntryShape shape;
    shape.body = k;
    switch (s.compression) {
    case icDuplicate:
        shape.d = previous == nullptr ? 0 : SharedPrefix(previous, key, k);
        break;
    case icTrailing:
        shape.body = BodyLength(s);
        shape.suffix = HasSuffix(s);
        // Zeros are counted in the body only, as the record ID behind them could cut the run
        // short. `previous` plays no part in this mode.
        shape.t = TrailingZeros(key, 0, shape.body);
        break;
    default:
        shape.d = previous == nullptr ? 0 : std::min(SharedPrefix(previous, key, k), kMaxFullSpan);
        // The prefix reaches the record ID, so it cannot be a separate suffix: with K = 12 and d =
        // 9 a body of 8 would make the stored span negative. The body stays 12, t stays 0 and the
        // last 3 bytes are stored as they are.
        if (HasSuffix(s) && k - shape.d <= kRecordIdKeyBytes) break;
        shape.body = BodyLength(s);
        shape.suffix = HasSuffix(s);
        shape.t = std::min(TrailingZeros(key, shape.d, shape.body), kMaxFullSpan);
        break;
    }
    return shape;
}

// Must write exactly shape.Size() bytes in the order the reader takes them, since Write advances
// by the returned length. A change here needs the same change in Size, DecodeShape and
// ReadCompressedEntries.
std::size_t EncodeEntry(const TPageSettings& s, const TEntryShape& shape, const std::uint8_t* key,
                        std::int32_t record, std::uint8_t* out) {
    std::size_t at = 0;
    if (s.compression == icFull) {
        out[at++] = static_cast<std::uint8_t>(shape.d);
        out[at++] = static_cast<std::uint8_t>(shape.t);
    } else {
        le::PutI16(out, 0, static_cast<std::int16_t>(s.compression == icDuplicate ? shape.d : shape.t));
        at = 2;
    }
    const std::size_t stored = shape.body - shape.t - shape.d;
    std::memcpy(out + at, key + shape.d, stored);
    at += stored;
    if (shape.suffix) {
        std::memcpy(out + at, key + s.keySize - kRecordIdKeyBytes, kRecordIdKeyBytes);
        at += kRecordIdKeyBytes;
    }
    le::PutI32(out, at, record);
    return at + 4;
}

// Reads the d and t of an entry and checks them against the key size; false
// for a shape no writer produces.
bool DecodeShape(const TPageSettings& s, const std::uint8_t* in, bool first, TEntryShape& shape) {
    const std::uint16_t k = s.keySize;
    shape = TEntryShape{};
    shape.body = k;
    if (s.compression == icDuplicate) {
        const std::int16_t d = le::GetI16(in, 0);
        if (d < 0 || d > k || (first && d != 0)) return false;
        shape.d = static_cast<std::uint16_t>(d);
        return true;
    }
    if (s.compression == icTrailing) {
        const std::int16_t t = le::GetI16(in, 0);
        shape.body = BodyLength(s);
        shape.suffix = HasSuffix(s);
        if (t < 0 || t > shape.body) return false;
        shape.t = static_cast<std::uint16_t>(t);
        return true;
    }
    shape.d = in[0];
    shape.t = in[1];
    if (shape.d > k || (first && shape.d != 0)) return false;
    // Mirrors ShapeOf: once the prefix reaches the record ID, t is 0 and the rest of the key is
    // stored whole.
    if (HasSuffix(s) && k - shape.d <= kRecordIdKeyBytes) return shape.t == 0;
    shape.body = BodyLength(s);
    shape.suffix = HasSuffix(s);
    return shape.d <= shape.body && shape.t <= shape.body - shape.d;
}

}  // namespace

TPage::TPage(TIndexFile* owner) : owner_(owner) {}

void TPage::RaiseCorrupt() const {
    RaiseError(ec::kIndexBuffersCorrupt, owner_ != nullptr ? owner_->GetTableName() : "");
}

// Must come before Read, whose layout and limits depend on the key size and compression. The entry
// buffer, use count and list links are left alone; with count_ at 0 the old entry bytes no longer
// count and the allocation is reused.
void TPage::Setup(const TPageSettings& settings, std::int32_t offset) {
    settings_ = settings;
    offset_ = offset;
    parent_ = 0;
    free_ = false;
    modified_ = false;
    Initialize();
}

void TPage::Initialize() {
    type_ = ptRoot;
    count_ = 0;
    left_ = right_ = 0;
    compressedSize_ = 0;
    current_ = work_ = 0;
    free_ = false;
}

// Takes over content and positions, but this page keeps its own owner, modified flag, use count
// and list links.
void TPage::Copy(const TPage& other) {
    settings_ = other.settings_;
    offset_ = other.offset_;
    parent_ = other.parent_;
    compressedSize_ = other.compressedSize_;
    count_ = other.count_;
    current_ = other.current_;
    work_ = other.work_;
    type_ = other.type_;
    left_ = other.left_;
    right_ = other.right_;
    free_ = other.free_;
    entries_.assign(other.entries_.begin(),
                    other.entries_.begin() + static_cast<std::ptrdiff_t>(count_ * Stride()));
}

std::uint8_t* TPage::Entry(std::uint16_t position) {
    return entries_.data() + (position - 1u) * Stride();
}

const std::uint8_t* TPage::Entry(std::uint16_t position) const {
    return entries_.data() + (position - 1u) * Stride();
}

// Grows to at least two pages' worth of bytes and never shrinks. A resize may move the buffer, so
// pointers from GetKey must not be kept across an insert or a move of entries.
void TPage::Reserve(std::size_t entries) {
    const std::size_t bytes = entries * Stride();
    if (entries_.size() < bytes) entries_.resize(std::max(bytes, kIndexPageSize * 2));
}

std::uint16_t TPage::GetMaximumKeyEntries() const {
    if (!IsLeaf()) return static_cast<std::uint16_t>(kPageEntryArea / (settings_.keySize + kNonLeafCapacityExtra));
    if (settings_.compression == icNone)
        return static_cast<std::uint16_t>(kPageEntryArea / (settings_.keySize + kLeafCapacityExtra));
    return kMaxCompressedEntries;
}

// InsertKeyEntry checks no limit, so a page can hold more than its image takes until the caller
// asks here and splits it.
bool TPage::Overflows() const {
    if (IsCompressedLeaf()) return compressedSize_ > kPageEntryArea;
    return count_ > GetMaximumKeyEntries();
}

bool TPage::IsUnderfull() const {
    return count_ < GetMaximumKeyEntries() / 2;
}

std::size_t TPage::EntrySize(std::uint16_t position) const {
    return ShapeOf(settings_, position == 1 ? nullptr : GetKey(position - 1), GetKey(position)).Size();
}

std::uint16_t TPage::ClampSize(std::int64_t size) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(size, 0, UINT16_MAX));
}

// Walks all entries because a size can depend on the key before. The sum saturates at 65535, as a
// wrapped value could look as if the page fitted.
std::uint16_t TPage::CalculateCompressedSize() const {
    if (!IsCompressedLeaf()) return 0;
    std::size_t size = 0;
    for (std::uint16_t i = 1; i <= count_; ++i)
        size += ShapeOf(settings_, i == 1 ? nullptr : GetKey(i - 1), GetKey(i)).Size();
    return static_cast<std::uint16_t>(std::min<std::size_t>(size, UINT16_MAX));
}

void TPage::Read(const std::uint8_t* image, bool free) {
    const std::uint8_t type = image[ipo::kType];
    const std::int16_t count = le::GetI16(image, ipo::kCount);
    left_ = le::GetI32(image, ipo::kLeft);
    right_ = le::GetI32(image, ipo::kRight);
    current_ = work_ = 0;
    free_ = free;
    modified_ = false;
    if (free) {
        // Only the header matters; the caller checks the count is 0.
        type_ = type <= ptRootLeaf ? type : std::uint8_t{ptRoot};
        // A negative count becomes 65535, so it cannot pass the caller's check for 0.
        count_ = count < 0 ? UINT16_MAX : static_cast<std::uint16_t>(count);
        compressedSize_ = 0;
        return;
    }
    if (type > ptRootLeaf) RaiseCorrupt();
    // The type has to be set before the count check, since GetMaximumKeyEntries chooses its limit
    // by it.
    type_ = type;
    if (count <= 0 || count > GetMaximumKeyEntries()) RaiseCorrupt();
    count_ = static_cast<std::uint16_t>(count);
    Reserve(count_ + 1u);
    if (IsCompressedLeaf())
        ReadCompressedEntries(image);
    else
        ReadEntries(image + ipo::kEntries);
}

void TPage::ReadEntries(const std::uint8_t* area) {
    const std::uint16_t k = settings_.keySize;
    const std::size_t size = k + (IsLeaf() ? kLeafEntryExtra : kNonLeafEntryExtra);
    compressedSize_ = 0;
    for (std::uint16_t i = 1; i <= count_; ++i) {
        const std::uint8_t* in = area + (i - 1u) * size;
        std::uint8_t* entry = Entry(i);
        std::memcpy(entry, in, k + 4u);
        const std::int32_t lower = IsLeaf() ? 1 : le::GetI32(in, k + 4u);
        // Every child holds at least one key.
        if (lower < 1) RaiseCorrupt();
        le::PutI32(entry, k + 4u, lower);
    }
}

void TPage::ReadCompressedEntries(const std::uint8_t* image) {
    const std::int16_t size = le::GetI16(image, ipo::kCompressedSize);
    if (size <= 0 || static_cast<std::size_t>(size) > kPageEntryArea) RaiseCorrupt();
    const std::uint8_t* area = image + ipo::kEntries;
    const std::size_t end = static_cast<std::size_t>(size);
    const std::uint16_t k = settings_.keySize;
    // Carries the previous key into the next entry, which takes its first d bytes from it, so
    // entries have to be decoded in order. With K = 10, d = 6 and t = 2, the two stored bytes go
    // to offsets 6 and 7 and zeros to 8 and 9.
    std::uint8_t key[kMaxKeySize] = {};
    std::size_t at = 0;
    for (std::uint16_t i = 1; i <= count_; ++i) {
        TEntryShape shape;
        if (at + 2 > end || !DecodeShape(settings_, area + at, i == 1, shape)) RaiseCorrupt();
        if (at + shape.Size() > end) RaiseCorrupt();
        const std::uint8_t* in = area + at + 2;
        const std::size_t stored = shape.body - shape.t - shape.d;
        std::memcpy(key + shape.d, in, stored);
        std::memset(key + shape.d + stored, 0, shape.t);
        if (shape.suffix)
            std::memcpy(key + k - kRecordIdKeyBytes, in + stored, kRecordIdKeyBytes);
        std::uint8_t* entry = Entry(i);
        std::memcpy(entry, key, k);
        le::PutI32(entry, k, le::GetI32(area, at + shape.Size() - 4));
        le::PutI32(entry, k + 4u, 1);
        at += shape.Size();
    }
    // Leftover bytes mean that the count and the stored size disagree.
    if (at != end) RaiseCorrupt();
    compressedSize_ = static_cast<std::uint16_t>(end);
}

void TPage::Write(std::uint8_t* image) const {
    std::memset(image, 0, kIndexPageSize);
    image[ipo::kType] = type_;
    le::PutI16(image, ipo::kCount, static_cast<std::int16_t>(free_ ? 0 : count_));
    le::PutI32(image, ipo::kLeft, left_);
    le::PutI32(image, ipo::kRight, right_);
    if (free_) return;
    const std::uint16_t k = settings_.keySize;
    std::uint8_t* area = image + ipo::kEntries;
    if (!IsCompressedLeaf()) {
        // A leaf slot's last 4 bytes, the implied count of 1, are not written; ReadEntries puts
        // them back.
        const std::size_t size = k + (IsLeaf() ? kLeafEntryExtra : kNonLeafEntryExtra);
        if (count_ * size > kPageEntryArea) RaiseCorrupt();
        for (std::uint16_t i = 1; i <= count_; ++i)
            std::memcpy(area + (i - 1u) * size, Entry(i), size);
        return;
    }
    // Recalculated instead of taken from compressedSize_, so that the check covers exactly the
    // bytes the loop below encodes.
    const std::uint16_t size = CalculateCompressedSize();
    if (size > kPageEntryArea) RaiseCorrupt();
    le::PutI16(image, ipo::kCompressedSize, static_cast<std::int16_t>(size));
    std::size_t at = 0;
    for (std::uint16_t i = 1; i <= count_; ++i) {
        const TEntryShape shape = ShapeOf(settings_, i == 1 ? nullptr : GetKey(i - 1), GetKey(i));
        at += EncodeEntry(settings_, shape, GetKey(i), GetPointer(i), area + at);
    }
}

const std::uint8_t* TPage::GetKey(std::uint16_t position) const {
    return Entry(position);
}

// A new key can also change the size of the next entry, hence the full recount. It must fit the
// page's key order, which the binary search relies on.
void TPage::SetKey(std::uint16_t position, const std::uint8_t* key) {
    std::memcpy(Entry(position), key, settings_.keySize);
    compressedSize_ = CalculateCompressedSize();
    modified_ = true;
}

std::int32_t TPage::GetPointer(std::uint16_t position) const {
    return le::GetI32(Entry(position), settings_.keySize);
}

std::int32_t TPage::GetLowerKeyEntryCount(std::uint16_t position) const {
    return le::GetI32(Entry(position), settings_.keySize + 4u);
}

void TPage::SetLowerKeyEntryCount(std::uint16_t position, std::int32_t count) {
    le::PutI32(Entry(position), settings_.keySize + 4u, count);
    modified_ = true;
}

std::int64_t TPage::GetTotalLowerKeyEntryCount() const {
    return GetPageKeyCount(static_cast<std::uint16_t>(count_ + 1u));
}

// On a non-leaf with lower counts 5, 7 and 4, position 3 gives 5 + 7 = 12, and count_ + 1 gives
// the total of 16.
std::int64_t TPage::GetPageKeyCount(std::uint16_t position) const {
    if (IsLeaf()) return position > 0 ? position - 1 : 0;
    std::int64_t total = 0;
    for (std::uint16_t i = 1; i < position && i <= count_; ++i) total += GetLowerKeyEntryCount(i);
    return total;
}

// `position` must not exceed count_, and compressedSize_ must be right beforehand, as it is
// adjusted and not recounted. `key` should not point into this page: Reserve or the shift may move
// it before it is copied.
void TPage::InsertKeyEntry(std::uint16_t position, const std::uint8_t* key, std::int32_t pointer,
                           std::int32_t lowerCount) {
    Reserve(count_ + 2u);
    // Taken before the shift, while the following entry still has its old predecessor.
    const std::int64_t nextBefore =
        IsCompressedLeaf() && position < count_ ? EntrySize(static_cast<std::uint16_t>(position + 1u)) : 0;
    const std::size_t stride = Stride();
    std::uint8_t* at = entries_.data() + position * stride;
    std::memmove(at + stride, at, (count_ - position) * stride);
    std::memcpy(at, key, settings_.keySize);
    le::PutI32(at, settings_.keySize, pointer);
    le::PutI32(at, settings_.keySize + 4u, IsLeaf() ? 1 : lowerCount);
    ++count_;
    current_ = static_cast<std::uint16_t>(position + 1u);
    if (IsCompressedLeaf()) {
        // Only the new entry and the one after it change size.
        std::int64_t size = std::int64_t{compressedSize_} - nextBefore + EntrySize(current_);
        if (current_ < count_) size += EntrySize(static_cast<std::uint16_t>(current_ + 1u));
        compressedSize_ = ClampSize(size);
    }
    modified_ = true;
}

void TPage::DeleteKeyEntry(std::uint16_t position) {
    if (position < 1 || position > count_) RaiseCorrupt();
    // Takes off the removed entry and its follower, then adds the follower back against its new
    // predecessor. With icDuplicate and K = 4, the keys AAAA, AAAB, AAAC take 10 + 7 + 7 = 24
    // bytes; deleting the first gives 24 - 10 - 7 + 10 = 17.
    std::int64_t size = compressedSize_;
    if (IsCompressedLeaf()) {
        size -= EntrySize(position);
        if (position < count_) size -= EntrySize(static_cast<std::uint16_t>(position + 1u));
    }
    const std::size_t stride = Stride();
    std::uint8_t* at = Entry(position);
    std::memmove(at, at + stride, (count_ - position) * stride);
    --count_;
    current_ = std::min(position, count_);
    if (IsCompressedLeaf()) {
        // The entry after the removed one now follows a different key.
        if (position <= count_) size += EntrySize(position);
        compressedSize_ = ClampSize(size);
    }
    modified_ = true;
}

// `source` must be another page with the same key size, since whole slots are copied. Both pages'
// sizes are recounted, but sibling links and the parent offsets of moved children are left to the
// caller.
void TPage::AppendEntriesFrom(TPage& source, std::uint16_t first, std::uint16_t count) {
    Reserve(count_ + count + 1u);
    const std::size_t stride = Stride();
    std::memcpy(entries_.data() + count_ * stride, source.Entry(first), count * stride);
    count_ = static_cast<std::uint16_t>(count_ + count);
    source.RemoveEntries(first, count);
    compressedSize_ = CalculateCompressedSize();
    modified_ = true;
}

void TPage::PrependEntriesFrom(TPage& source, std::uint16_t first, std::uint16_t count) {
    Reserve(count_ + count + 1u);
    const std::size_t stride = Stride();
    std::memmove(entries_.data() + count * stride, entries_.data(), count_ * stride);
    std::memcpy(entries_.data(), source.Entry(first), count * stride);
    count_ = static_cast<std::uint16_t>(count_ + count);
    source.RemoveEntries(first, count);
    compressedSize_ = CalculateCompressedSize();
    modified_ = true;
}

// The range must lie inside the page. Removing 3 entries from position 4 of 10 shifts 10 - 4 + 1 -
// 3 = 4 entries down.
void TPage::RemoveEntries(std::uint16_t first, std::uint16_t count) {
    const std::size_t stride = Stride();
    std::uint8_t* at = Entry(first);
    std::memmove(at, at + count * stride, (count_ - first + 1u - count) * stride);
    count_ = static_cast<std::uint16_t>(count_ - count);
    current_ = std::min(current_, count_);
    compressedSize_ = CalculateCompressedSize();
    modified_ = true;
}

// With n = 9 the target takes entries 6 to 9 and this page keeps 1 to 5. Neither half is a root
// afterwards, and linking the two is left to the caller.
void TPage::SplitIntoPage(TPage& target) {
    const std::uint16_t n = count_;
    const std::uint16_t moved = n / 2;
    const std::uint8_t type = IsLeaf() ? ptLeaf : ptInner;
    type_ = type;
    // Set before the move, because AppendEntriesFrom recounts the compressed size by page type.
    target.type_ = type;
    target.count_ = 0;
    target.AppendEntriesFrom(*this, static_cast<std::uint16_t>(n - moved + 1), moved);
    if (!IsCompressedLeaf()) return;
    // Compressed sizes differ per entry: shift single entries across the
    // split point until both halves fit, at most once per entry.
    for (std::uint16_t step = 0; step <= n; ++step) {
        // Only the entry at the split point moves, which keeps the key order, and neither page
        // gives up its last entry. The target's first entry has no predecessor and may take more
        // bytes, so the halves can add up to more than the page did.
        if (compressedSize_ > kPageEntryArea && count_ > 1)
            target.PrependEntriesFrom(*this, count_, 1);
        else if (target.compressedSize_ > kPageEntryArea && target.count_ > 1)
            AppendEntriesFrom(target, 1, 1);
        else
            break;
    }
    if (compressedSize_ > kPageEntryArea || target.compressedSize_ > kPageEntryArea) RaiseCorrupt();
}

void TPage::RequireEntries() const {
    if (count_ == 0) RaiseCorrupt();
}

// A match does not end the search, so among equal keys the last one wins: for 10, 20, 20, 30 and
// key 20 the middles 2, 3 and 4 give position 3.
std::uint16_t TPage::FindLastNotAbove(const TIndexCursor& cursor, const std::uint8_t* key,
                                      std::uint32_t length, bool& equal) const {
    RequireEntries();
    std::uint16_t found = 0;
    equal = false;
    int low = 1;
    int high = count_;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int result =
            cursor.CompareKeys(GetKey(static_cast<std::uint16_t>(middle)), key, length);
        if (result <= 0) {
            found = static_cast<std::uint16_t>(middle);
            equal = result == 0;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

void TPage::InsertScan(const TIndexCursor& cursor, const std::uint8_t* key) {
    bool equal = false;
    // A result of 0 is kept, as InsertKeyEntry takes it as the place before the first entry.
    current_ = FindLastNotAbove(cursor, key, settings_.keySize, equal);
}

bool TPage::DeleteScan(const TIndexCursor& cursor, const std::uint8_t* key) {
    bool equal = false;
    // Raised to 1 so that a non-leaf yields a child to go down to even for a key below all its
    // entries.
    current_ = std::max<std::uint16_t>(1, FindLastNotAbove(cursor, key, settings_.keySize, equal));
    return equal && IsLeaf();
}

bool TPage::SearchScan(const TIndexCursor& cursor, const std::uint8_t* key) {
    return DeleteScan(cursor, key);
}

bool TPage::FindExactScan(const TIndexCursor& cursor, const std::uint8_t* key,
                          std::uint32_t length) {
    bool equal = false;
    // Moves work_ and leaves current_ where it was; SynchKeyCounter carries it over.
    work_ = std::max<std::uint16_t>(1, FindLastNotAbove(cursor, key, length, equal));
    return equal && IsLeaf();
}

void TPage::FirstScan(std::int64_t& count) {
    RequireEntries();
    work_ = 1;
    // Set, not added: the first key is number 1 at every level of a descent.
    count = 1;
}

void TPage::LastScan(std::int64_t& count) {
    RequireEntries();
    work_ = count_;
    // Added, so that a descent sums up: 12 keys before the last child and 3 before the last entry
    // of its leaf make 15.
    count += GetPageKeyCount(count_);
}

}  // namespace veldor::engine
