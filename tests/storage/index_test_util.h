// Shared pieces of the index-file tests: a stand-in for the owning table,
// and a checker of every invariant of one index's B-tree.
#pragma once

#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_keys.h"
#include "engine/storage/index_keys_cursor.h"
#include "engine/storage/index_walk.h"
#include "engine/storage/little_endian.h"
#include "tests/storage/fake_table.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veldor::test {

// Supplies the index tests with a table of plain settable values, a short way to describe an
// index, byte-level file access, and a checker for a finished tree. The checker first descends
// from the root through child pointers, recording keys, page offsets and levels. It then compares
// those records with a walk along the levels and with the free chain on disk, so the descent has
// to come first. Most checks record a failure and go on, so one run can report several.
class FakeIndexTable : public engine::TIndexFileOwner {
public:
    explicit FakeIndexTable(std::vector<engine::TFieldDefinition> definitions)
        : fields(std::move(definitions)) {
        engine::LayOutFields(fields);
    }

    std::string GetTableName() const override { return name; }
    bool GetEncrypted() const override { return encrypted; }
    bool HoldsTransactionLock() const override { return transaction; }
    void MarkTableChanged() override { ++changes; }
    const engine::TFieldDefinition* GetKeyField(std::uint16_t number) const override {
        for (const auto& field : fields)
            if (field.GetNumber() == number) return &field;
        return nullptr;
    }

    // Returns copies in the order the index names its fields, not table order. The lookup result
    // is dereferenced, so the definition may name only fields the table has.
    std::vector<engine::TFieldDefinition> KeyFields(const engine::TIndexDefinition& d) const {
        std::vector<engine::TFieldDefinition> list;
        for (std::uint8_t i = 0; i < d.GetFieldCount(); ++i) list.push_back(*GetKeyField(d.GetField(i)));
        return list;
    }

    std::vector<engine::TFieldDefinition> fields;
    std::string name = "BOOKS.IDX";
    bool encrypted = false;
    bool transaction = false;
    int changes = 0;
};

// Tests fill this by position, so moving or inserting a member changes what their initializers
// mean.
struct IndexShape {
    std::string name;  // empty: the primary index
    std::vector<std::uint16_t> fields;
    bool unique = true;
    bool descending = false;
    bool caseInsensitive = false;
    std::uint8_t compression = engine::icNone;
    // May be shorter than fields; missing entries count as ascending. Fields {2, 1} with {false,
    // true} makes only field 1 descending.
    std::vector<bool> fieldDescending = {};
};

// The key size is not set here; code that builds keys straight from the result must set it first.
inline engine::TIndexDefinition MakeIndex(const IndexShape& shape) {
    engine::TIndexDefinition d;
    d.SetName(shape.name);
    d.SetUnique(shape.unique);
    d.SetDescending(shape.descending);
    d.SetCaseInsensitive(shape.caseInsensitive);
    d.SetCompression(shape.compression);
    d.SetFieldCount(static_cast<std::uint8_t>(shape.fields.size()));
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        d.SetField(i, shape.fields[i]);
        d.SetFieldDescending(i, i < shape.fieldDescending.size() && shape.fieldDescending[i]);
    }
    return d;
}

using Bytes = std::vector<std::uint8_t>;

inline Bytes FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// There is no bounds check: offset + count must not exceed the size. Offset 3 and count 2 give
// bytes 3 and 4.
inline Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Walks the tree from the root, checking: keys in strict order, equal leaf
// depth, each parent entry's key is its child's first key and its lower
// count the child's key count, mutual neighbour links along every level, no
// page reached twice, and (from the disk, after a flush) every page on the
// free chain has count 0 and is not in the tree. Returns the leaf keys.
class TreeChecker {
public:
    TreeChecker(engine::TIndexFile& file, engine::TIndexCursor& cursor, const std::filesystem::path& path)
        : file_(file), cursor_(cursor), path_(path) {}

    std::vector<Bytes> Check() {
        keys_.clear();
        seen_.clear();
        levels_.clear();
        leafDepth_ = -1;
        const std::uint8_t slot = cursor_.GetIndexPosition();
        const std::int32_t root = file_.GetRootPtr(slot);
        // A root of 0 means an empty index: no page is visited and the returned list is empty.
        if (root != 0) Visit(root, 0);
        for (std::size_t i = 1; i < keys_.size(); ++i)
            EXPECT_LT(cursor_.CompareKeys(keys_[i - 1].data(), keys_[i].data(), KeySize()), 0)
                << "order at " << i;
        CheckLevels();
        CheckFreeChain(slot);
        return keys_;
    }

private:
    std::uint32_t KeySize() const { return file_.GetIndexDefinition(cursor_.GetIndexPosition()).GetKeySize(); }

    // The key count below `offset`; its first key goes to `first`.
    std::int64_t Visit(std::int32_t offset, int depth, Bytes* first = nullptr) {
        EXPECT_TRUE(seen_.insert(offset).second) << "page " << offset << " reached twice";
        engine::TPage* raw = nullptr;
        EXPECT_TRUE(file_.GetPage(cursor_, offset, raw));
        // The hold lasts until this call returns, because the page's entries are still read after
        // the visits to its children.
        engine::TPageHold page(file_, raw);
        if (static_cast<std::size_t>(depth) >= levels_.size()) levels_.resize(depth + 1);
        // Children are visited from left to right, so each level's list ends up in that order too,
        // which CheckLevels relies on.
        levels_[depth].push_back(offset);
        const std::uint16_t count = page->GetNumberOfKeyEntries();
        EXPECT_GT(count, 0);
        // Entries are numbered from 1. The key is copied because the parent compares it after this
        // page's hold has ended.
        if (first != nullptr && count > 0) first->assign(page->GetKey(1), page->GetKey(1) + KeySize());
        if (page->IsLeaf()) {
            // The leftmost leaf is reached first and sets the depth that later leaves must match.
            if (leafDepth_ < 0) leafDepth_ = depth;
            EXPECT_EQ(leafDepth_, depth) << "leaf depth";
            for (std::uint16_t i = 1; i <= count; ++i)
                keys_.emplace_back(page->GetKey(i), page->GetKey(i) + KeySize());
            return count;
        }
        std::int64_t total = 0;
        for (std::uint16_t i = 1; i <= count; ++i) {
            Bytes childFirst;
            const std::int64_t below = Visit(page->GetPointer(i), depth + 1, &childFirst);
            // Counts cover whole subtrees. Over two leaves with 3 and 4 keys, the entries must
            // hold 3 and 4, and the 7 returned must match the entry one level up.
            EXPECT_EQ(page->GetLowerKeyEntryCount(i), below) << "lower count";
            EXPECT_EQ(Bytes(page->GetKey(i), page->GetKey(i) + KeySize()), childFirst) << "parent key";
            total += below;
        }
        return total;
    }

    void CheckLevels() {
        std::vector<std::vector<std::int32_t>> walked;
        EXPECT_TRUE(engine::WalkIndexPages(file_, cursor_, [&](std::size_t level, const engine::TPage& page) {
            if (walked.size() <= level) walked.resize(level + 1);
            // The first page walked on a level has no predecessor to compare with, so its left
            // offset is not tested here.
            if (!walked[level].empty()) {
                EXPECT_EQ(page.GetLeftPageOffset(), walked[level].back());
            }
            walked[level].push_back(page.GetPageOffset());
        }));
        // Two routes must agree: the offsets reported by the walk and those found through child
        // pointers, in the same order on the same levels.
        EXPECT_EQ(walked, levels_) << "neighbour links";
    }

    void CheckFreeChain(std::uint8_t slot) {
        // The chain is read from the file's bytes, so pages still in buffers have to be written
        // first.
        file_.FlushPageBuffers();
        const Bytes bytes = FileBytes(path_);
        std::int32_t offset = file_.GetIndexDefinition(slot).GetFreePage();
        std::set<std::int32_t> free;
        while (offset != 0) {
            // The whole page must lie inside the file before its fields are read below. ASSERT
            // returns at once, which works because this method returns void; Visit returns a count
            // and so uses EXPECT.
            ASSERT_LE(static_cast<std::size_t>(offset) + engine::kIndexPageSize, bytes.size());
            // A repeated offset ends the check, as following it would loop forever.
            ASSERT_TRUE(free.insert(offset).second) << "free chain loops";
            EXPECT_EQ(seen_.count(offset), 0u) << "free page in the tree";
            EXPECT_EQ(engine::le::GetI16(bytes.data(), offset + 1u), 0) << "free page count";
            // The next free page's offset is stored at byte 7 of the page, and 0 ends the chain.
            offset = engine::le::GetI32(bytes.data(), offset + 7u);
        }
    }

    engine::TIndexFile& file_;
    engine::TIndexCursor& cursor_;
    std::filesystem::path path_;
    std::vector<Bytes> keys_;
    std::set<std::int32_t> seen_;
    std::vector<std::vector<std::int32_t>> levels_;
    int leafDepth_ = -1;
};

}  // namespace veldor::test
