#include "platform/objectstore/FlatIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using platform::objectstore::FlatIndex;

// Against std::map over keys that collide in the low bits (addresses a page apart), keys that
// differ only in the high bits, and random keys, through several doublings of the table.
TEST(FlatIndex, AgreesWithAMapThroughGrowth) {
    std::mt19937_64 random(7);
    for (const int shape : {0, 1, 2}) {
        SCOPED_TRACE(shape);
        FlatIndex index;
        std::map<std::uint64_t, std::size_t> expected;
        for (std::size_t i = 0; i < 5000; ++i) {
            const std::uint64_t key = shape == 0   ? 0x7f0000000000ull + i * 4096
                                      : shape == 1 ? (i + 1) << 40
                                                   : (random() | 1);
            auto [stored, added] = index.tryEmplace(key, i);
            const bool fresh = expected.emplace(key, i).second;
            EXPECT_EQ(added, fresh);
            EXPECT_EQ(stored, expected[key]);
        }
        for (const auto& [key, value] : expected)
            ASSERT_EQ(index.find(key), value);
        EXPECT_EQ(index.find(0x1234), FlatIndex::none);
        // A second emplace keeps the first value; the returned reference changes it in place.
        const std::uint64_t first = expected.begin()->first;
        auto [stored, added] = index.tryEmplace(first, 99999);
        EXPECT_FALSE(added);
        stored = 42;
        EXPECT_EQ(index.find(first), 42u);
    }
}
