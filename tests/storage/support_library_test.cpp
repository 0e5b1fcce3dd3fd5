// The allocator with its running total, the buffer growth rule, the engine's
// pointer list and the file-name helpers.
#include "engine/storage/file_names.h"
#include "engine/storage/safe_alloc.h"
#include "engine/storage/system_list.h"

#include <cstring>

#include <gtest/gtest.h>

using namespace veldor::engine;

namespace {

TEST(SafeAlloc, TheTotalFollowsEveryBlockAndNewBytesAreZero) {
    // The total covers the whole process, so the checks compare with this starting value. They ask
    // for at least the requested size because the allocator may count more than that for a block.
    const std::int64_t before = GetTotalMemoryAllocated();
    auto* block = static_cast<unsigned char*>(SafeAlloc(100));
    const std::int64_t afterAlloc = GetTotalMemoryAllocated();
    EXPECT_GE(afterAlloc - before, 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
    std::memset(block, 0xAB, 100);

    // Shrinking to 10 and then growing leaves old 0xAB bytes behind the tenth if the block stays
    // in place. The loops below want the first 10 kept and all later ones zero, which catches a
    // growth that clears only what lies beyond the old 100.
    block = static_cast<unsigned char*>(SafeReAlloc(block, 10));
    block = static_cast<unsigned char*>(SafeReAlloc(block, 5000));
    EXPECT_GE(GetTotalMemoryAllocated() - before, 5000);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], 0xAB) << i;
    for (int i = 10; i < 5000; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " after a shrink";

    SafeFree(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetTotalMemoryAllocated(), before);
    SafeFree(block);  // nothing for nil
    EXPECT_EQ(GetTotalMemoryAllocated(), before);
}

TEST(SafeAlloc, BuffersGrowInGranularityStepsAndOnlyShrinkToNothing) {
    char* buffer = nullptr;
    std::int32_t capacity = 0;
    const std::int64_t before = GetTotalMemoryAllocated();
    ResizeBuffer(1, 1024, buffer, capacity);
    EXPECT_EQ(capacity, 1024);
    char* const first = buffer;
    // A size equal to the capacity still fits, so the buffer must not move. One byte more takes
    // the next step, from 1024 to 2048.
    ResizeBuffer(1024, 1024, buffer, capacity);
    EXPECT_EQ(buffer, first);
    ResizeBuffer(1025, 1024, buffer, capacity);
    EXPECT_EQ(capacity, 2048);
    ResizeBuffer(10, 1024, buffer, capacity);
    EXPECT_EQ(capacity, 2048);
    // A smaller size keeps the capacity, as the call with 10 shows; only size 0 gives the memory
    // back and resets both variables.
    ResizeBuffer(0, 1024, buffer, capacity);
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(GetTotalMemoryAllocated(), before);
}

TEST(SystemList, GrowsByTheListRuleAndKeepsOrder) {
    TSystemList list;
    std::vector<std::int32_t> capacities;
    int items[100];
    for (int& item : items) {
        list.Add(&item);
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // Steps of 4 up to 12, then of 16 up to 76, then a quarter of the capacity rounded down: 76 +
    // 19 = 95 and 95 + 23 = 118.
    EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));

    list.Clear();
    int a = 1, b = 2, c = 3, d = 4;
    list.Add(&a);
    list.Add(&c);
    list.Insert(1, &b);
    list.Add(nullptr);
    list.Add(&d);
    EXPECT_EQ(list.IndexOf(&c), 2);
    EXPECT_EQ(list.IndexOf(&items[0]), -1);
    // The list is a, b, c, null, d at this point; packing removes the null and closes the gap,
    // leaving four entries.
    list.Pack();
    EXPECT_EQ(list.Count(), 4);
    list.Move(0, 3);      // b c d a
    list.Exchange(0, 1);  // c b d a
    EXPECT_EQ(list.Remove(&d), 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.First(), &c);
    EXPECT_EQ(list.Get(1), &b);
    EXPECT_EQ(list.Last(), &a);

    TSystemList copy;
    copy.Assign(list);
    copy.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
    EXPECT_EQ(copy.Get(0), &a);
    EXPECT_EQ(copy.Get(2), &c);
    // Raising the count past the three entries fills the new places with null.
    copy.SetCount(5);
    EXPECT_EQ(copy.Get(4), nullptr);
}

TEST(SystemList, SortingSurvivesAnInconsistentCompare) {
    TSystemList list;
    int values[200];
    for (int& value : values) list.Add(&value);
    unsigned seed = 1;
    // The answers are -1, 0 or 1 regardless of the items, so no order fits them. The sort must
    // still end and keep every pointer. The fixed seed repeats the same answers on each run, and
    // the ints are never read, only their addresses.
    list.Sort([&](void*, void*) {
        seed = seed * 1103515245 + 12345;
        return static_cast<int>(seed >> 16) % 3 - 1;
    });
    EXPECT_EQ(list.Count(), 200);
    for (int& value : values) EXPECT_GE(list.IndexOf(&value), 0);
}

TEST(FileNames, HelpersTakeTheNamesApartWithSlashes) {
    EXPECT_EQ(AddBS(" /data "), "/data/");
    EXPECT_EQ(AddBS("/data/"), "/data/");
    EXPECT_EQ(AddBS(""), "");
    // An extension that differs only in case is kept as written, while another one is replaced. A
    // dot in a directory name, as in /d.x/cust, doesn't start an extension.
    EXPECT_EQ(EnsureFileExt(" /d/cust.dat ", ".DAT"), "/d/cust.dat");
    EXPECT_EQ(EnsureFileExt("/d/cust.idx", ".DAT"), "/d/cust.DAT");
    EXPECT_EQ(EnsureFileExt("/d.x/cust", ".DAT"), "/d.x/cust.DAT");
    EXPECT_EQ(ExtractFileRoot("/d.x/cust"), "/d.x/cust");
    EXPECT_EQ(ExtractFileRoot("/d/cust.a.DAT"), "/d/cust.a");
    EXPECT_EQ(StripFilePathAndExtension("/d.x/cust.DAT"), "cust");
    EXPECT_TRUE(ContainsDirectory(""));
    EXPECT_TRUE(ContainsDirectory("d/cust"));
    EXPECT_TRUE(ContainsDirectory("c:cust"));
    EXPECT_FALSE(ContainsDirectory("cust.DAT"));
    EXPECT_EQ(GetUNCDirectory("/data"), "");
}

TEST(FileNames, MatchFileAndVersionTexts) {
    // Case is ignored and a star may stand for nothing, as "AB" against "A*B*" shows. A question
    // mark is an ordinary character: it matches itself but not the B in "ABC".
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"CUST.DAT", "*", true},
        {"", "*", true},
        {"", "", true},
        {"", "*.DAT", false},
        {"cust.dat", "*.DAT", true},
        {"CUST.DATA", "*.DAT", false},
        {"CUST.DAT", "C*T.D*", true},
        {"CUST.DAT", "C*X*", false},
        {"AB", "A*B*", true},
        {"CUST.DAT", "CUST.DAT", true},
        {"CUST.DAT", "CUST.DA", false},
        {"A?C", "a?c", true},
        {"ABC", "A?C", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFile(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;

    // Codes 0 to 4 have a text; 5, 6 and -1 lie outside them and give an empty string.
    const char* versions[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "", ""};
    for (std::int32_t code = 0; code < 7; ++code) EXPECT_EQ(VersionToStr(code), versions[code]);
    EXPECT_EQ(VersionToStr(-1), "");
}

}  // namespace
