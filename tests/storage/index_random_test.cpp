// Random insertions and deletions on indexes of several shapes, checking
// every invariant of the tree every 1,000 operations against a model of the
// keys. The suite runs a short campaign; VELDOR_INDEX_CAMPAIGN_OPS=200000
// runs the long one (operations per shape).
#include "engine/storage/key_encoding.h"
#include "engine/storage/record.h"
#include "engine/text/language_list.h"
#include "tests/storage/index_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

// Drives one index per test case through a random mix of inserts and deletes, keeping a plain list
// of live keys beside the tree. An insert or delete changes both, and a check compares the tree's
// leaf keys with the sorted list. The size of the list steers the mix, so the tree grows and
// shrinks in turn. Periodic reopening makes later operations work on what reached the disk. The
// seed is fixed for each shape, so a failure can be repeated.
constexpr int kCheckEvery = 1000;
// Record image: header 9 bytes, Num slot 5, Name slot 11.
constexpr std::size_t kRecordSize = 9 + 5 + 11;
constexpr int kShortOperations = 20000;
constexpr std::size_t kShortLiveLimit = 3000;
constexpr std::size_t kLongLiveLimit = 20000;

int CampaignOperations() {
    const char* value = std::getenv("VELDOR_INDEX_CAMPAIGN_OPS");
    // Text that does not begin with a number parses as 0 and is raised to 1,000, so at least one
    // periodic check runs.
    return value != nullptr ? std::max(kCheckEvery, std::atoi(value)) : kShortOperations;
}

struct Shape {
    const char* what;
    IndexShape index;
    std::uint16_t language;
};

std::vector<TFieldDefinition> Fields() {
    return {MakeField("Num", fldInteger), MakeField("Name", fldString, 9)};
}

class Campaign {
public:
    Campaign(const Shape& shape, std::uint32_t seed)
        : t(Fields()), shape_(shape), random_(seed) {
        if (shape.index.name.empty())
            t.Create({shape.index});
        else
            t.Create({{"", {1}}, shape.index});
        // A secondary shape sits behind a primary index on Num, which takes slot 0 and gets no
        // keys here.
        slot_ = shape.index.name.empty() ? 0 : 1;
        cursor_ = std::make_unique<KeyCursor>(t.Keys(slot_, shape.language));
    }

    void Run(int operations, std::size_t liveLimit) {
        bool growing = true;
        for (int op = 1; op <= operations; ++op) {
            peak_ = std::max(peak_, live_.size());
            // The two thresholds lie far apart so that the direction does not flip at each step.
            // With a limit of 3,000, inserts at 70 percent gain about 0.4 keys per operation until
            // 3,000 are live; then inserts drop to 30 percent until fewer than 300 remain.
            if (live_.size() >= liveLimit) growing = false;
            if (live_.size() < liveLimit / 10) growing = true;
            const bool insert = live_.empty() || Chance(growing ? 70 : 30);
            if (insert)
                InsertOne();
            else
                DeleteOne();
            // An ASSERT returns only from the helper it fails in, so the loop has to stop itself
            // before tree and model drift further apart.
            if (::testing::Test::HasFatalFailure()) return;
            if (op % kCheckEvery == 0) Verify(op);
            if (op % (kCheckEvery * 5) == 0) Reopen();
        }
        // After a multiple of 5,000 operations the last step was a reopen, so this check reads the
        // reopened file.
        Verify(operations);
        // The trees grew deep enough to split, merge and collapse.
        EXPECT_GE(peak_, liveLimit) << shape_.what;
    }

private:
    bool Chance(int percent) { return static_cast<int>(random_() % 100) < percent; }

    Bytes Record(std::int32_t id) {
        Bytes record(kRecordSize, 0);
        le::PutI32(record.data(), rco::kRecordId, id);
        if (Chance(97)) {
            record[9] = 1;
            le::PutI32(record.data(), 10, static_cast<std::int32_t>(random_() % 4000000) - 2000000);
        }
        if (Chance(95)) {
            static const char kLetters[] = "aAbBzZ\xE4\xC4\xF6 ";
            record[14] = 1;
            const int length = 1 + static_cast<int>(random_() % 9);
            // Ten letters, so the modulo never picks the terminator. So few, with case pairs among
            // them, give many shared prefixes and repeats. At most 9 bytes are written, from 15 to
            // 23, and byte 24 stays zero.
            for (int i = 0; i < length; ++i) record[15 + i] = static_cast<std::uint8_t>(kLetters[random_() % 10]);
        }
        return record;
    }

    void InsertOne() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            // A rejected attempt still uses up its ID, so no two records share one and non-unique
            // keys, which end in the record ID, stay distinct.
            const std::int32_t id = ++lastId_;
            const Bytes record = Record(id);
            Bytes key(cursor_->Keys().GetKeySize());
            cursor_->Keys().GetKeyValues(record.data(), key.data());
            // Unique shapes compare bytewise: equal keys are equal bytes.
            if (shape_.index.unique && !uniqueKeys_.insert(key).second) continue;
            ASSERT_TRUE(AddIndexKey(*t.file, *cursor_, key.data(), id)) << shape_.what;
            live_.emplace_back(key, id);
            return;
        }
    }

    void DeleteOne() {
        const std::size_t at = random_() % live_.size();
        ASSERT_TRUE(RemoveIndexKey(*t.file, *cursor_, live_[at].first.data())) << shape_.what;
        // Must come before the next line overwrites the entry. Filling the gap with the last entry
        // is cheap, and order in the list does not matter because Verify sorts it.
        uniqueKeys_.erase(live_[at].first);
        live_[at] = live_.back();
        live_.pop_back();
    }

    void Verify(int op) {
        const std::vector<Bytes> keys = TreeChecker(*t.file, *cursor_, t.Path()).Check();
        std::vector<Bytes> expected;
        for (const auto& entry : live_) expected.push_back(entry.first);
        const auto size = static_cast<std::uint32_t>(cursor_->Keys().GetKeySize());
        // Sorting with the cursor's own comparison gives the model the index's descending or
        // language order.
        std::sort(expected.begin(), expected.end(), [&](const Bytes& a, const Bytes& b) {
            return cursor_->CompareKeys(a.data(), b.data(), size) < 0;
        });
        ASSERT_EQ(keys, expected) << shape_.what << " after " << op << " operations";
    }

    void Reopen() {
        t.Reopen();
        cursor_ = std::make_unique<KeyCursor>(t.Keys(slot_, shape_.language));
    }

    IndexFixture t;
    Shape shape_;
    std::mt19937 random_;
    std::uint8_t slot_ = 0;
    std::unique_ptr<KeyCursor> cursor_;
    std::int32_t lastId_ = 0;
    std::size_t peak_ = 0;
    std::set<Bytes> uniqueKeys_;
    std::vector<std::pair<Bytes, std::int32_t>> live_;
};

// A unique shape added here needs language 0, since duplicates are found by comparing bytes and a
// language may rank different bytes as equal.
const Shape kShapes[] = {
    {"unique primary", {"", {1}}, 0},
    {"non-unique string", {"ByName", {2}, false}, 0},
    {"descending unique, full compression", {"Down", {1}, true, true, false, icFull}, 0},
    {"case-insensitive language index, duplicate-byte", {"Lang", {2}, false, false, true, icDuplicate},
     kLanguageUSEnglish},
    {"descending field, trailing-byte", {"Trail", {2}, false, false, false, icTrailing, {true}}, 0},
    {"two fields, descending number, full compression",
     {"Both", {2, 1}, false, false, false, icFull, {false, true}}, 0},
    {"descending language index, full compression", {"LangDown", {2, 1}, false, true, true, icFull},
     kLanguageUSEnglish},
};

}  // namespace

class IndexCampaign : public ::testing::TestWithParam<int> {};

TEST_P(IndexCampaign, RandomInsertsAndDeletesKeepEveryInvariant) {
    const Shape& shape = kShapes[GetParam()];
    const int operations = CampaignOperations();
    const std::size_t limit = operations > kShortOperations ? kLongLiveLimit : kShortLiveLimit;
    Campaign campaign(shape, 20261215u + static_cast<std::uint32_t>(GetParam()));
    campaign.Run(operations, limit);
}

INSTANTIATE_TEST_SUITE_P(Shapes, IndexCampaign,
                         ::testing::Range(0, static_cast<int>(std::size(kShapes))));
