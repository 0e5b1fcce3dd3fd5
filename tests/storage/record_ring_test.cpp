// The data file's ring of cached records against a plain deque of numbers:
// inserts and erases on both halves, rotations, and many records taken out
// or merged in at once, across growth and wrap-around (a full ring included).
#include "engine/storage/record_ring.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_types.h"
#include "tests/storage/fake_table.h"

#include <algorithm>
#include <deque>
#include <random>

#include <gtest/gtest.h>

using namespace veldor::engine;
using namespace veldor::test;

namespace {

void ExpectSame(const TRecordRing& ring, const std::deque<std::int32_t>& expected) {
    ASSERT_EQ(ring.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(ring.Number(i), expected[i]) << "at " << i;
        ASSERT_EQ(ring.Record(i)->GetRecordNumber(), expected[i]) << "at " << i;
    }
    std::size_t walked = 0;
    for (const auto& record : ring) EXPECT_EQ(record->GetRecordNumber(), expected[walked++]);
    EXPECT_EQ(walked, expected.size());
}

TEST(RecordRingTest, KeepsNumberOrderThroughEveryChange) {
    FakeTable table;
    TDataFile file(&table);
    auto make = [&](std::int32_t number) {
        auto record = std::make_unique<TRecord>(&file);
        record->SetRecordNumber(number);
        return record;
    };
    TRecordRing ring;
    std::deque<std::int32_t> expected;
    std::mt19937 random(11);
    std::int32_t next = 1;
    // Scans push at the back and pop at the front (the head wraps); random
    // reads insert and erase anywhere, the ring growing past 64 and 128.
    for (int step = 0; step < 4000; ++step) {
        const unsigned choice = random() % 10;
        if (choice < 3 || expected.empty()) {
            expected.push_back(next);
            ring.PushBack(make(next));
            next += 3;
        } else if (choice == 3) {
            const std::int32_t front = expected.front();
            expected.pop_front();
            expected.push_back(next);
            ring.RotateFrontToBack(next);
            EXPECT_EQ(ring.Record(ring.size() - 1)->GetRecordNumber(), next) << front;
            next += 3;
        } else if (choice < 5) {
            EXPECT_EQ(ring.PopFront()->GetRecordNumber(), expected.front());
            expected.pop_front();
        } else if (choice < 7) {
            // A free number between two neighbours (numbers go up by 3).
            const std::size_t at = random() % (expected.size() + 1);
            const std::int32_t number = at == 0 ? expected.front() - 1 : expected[at - 1] + 1;
            if (number < 1 || (at < expected.size() && expected[at] == number)) continue;
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), number);
            ring.Insert(at, make(number));
        } else if (choice == 7) {
            const std::size_t at = random() % expected.size();
            EXPECT_EQ(ring.Erase(at)->GetRecordNumber(), expected[at]);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (choice == 8) {
            // About a quarter of the records, first and last included at times.
            std::vector<std::int32_t> out;
            for (const std::int32_t number : expected)
                if (random() % 4 == 0) out.push_back(number);
            const auto taken = ring.TakeOut(out);
            ASSERT_EQ(taken.size(), out.size());
            for (std::size_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(taken[i]->GetRecordNumber(), out[i]);
                expected.erase(std::find(expected.begin(), expected.end(), out[i]));
            }
        } else {
            // The free numbers next to some records (numbers go up by 3),
            // sometimes more than the ring holds.
            if (expected.size() > 300) continue;
            std::vector<std::unique_ptr<TRecord>> in;
            std::deque<std::int32_t> merged = expected;
            for (const std::int32_t number : expected) {
                const bool free = std::find(expected.begin(), expected.end(), number + 1) == expected.end();
                if (free && random() % 2 == 0) {
                    in.push_back(make(number + 1));
                    merged.push_back(number + 1);
                }
            }
            std::sort(merged.begin(), merged.end());
            ring.MergeIn(in);
            EXPECT_TRUE(in.empty());
            expected = merged;
        }
        ExpectSame(ring, expected);
        if (HasFatalFailure()) return;
    }
    ring.clear();
    EXPECT_TRUE(ring.empty());
    // A ring filled to its last slot rotates in place.
    expected.clear();
    for (std::int32_t n = 1; n <= 64; ++n) {
        ring.PushBack(make(n));
        expected.push_back(n);
    }
    for (std::int32_t n = 65; n <= 200; ++n) {
        ring.RotateFrontToBack(n);
        expected.pop_front();
        expected.push_back(n);
    }
    ExpectSame(ring, expected);
}

}  // namespace
