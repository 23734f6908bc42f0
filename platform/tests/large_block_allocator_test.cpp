#include "platform/large_block_allocator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

// A vector that grows from small blocks into large ones and back keeps every
// value, whichever kind of block holds it; a large block is huge-page aligned.
TEST(LargeBlockAllocatorTest, VectorsKeepTheirValuesAcrossBlockKinds) {
    std::vector<std::uint32_t, platform::LargeBlockAllocator<std::uint32_t>> values;
    const std::uint32_t count = 3'000'000; // 12 MB: several large blocks on the way
    for (std::uint32_t i = 0; i < count; ++i)
        values.push_back(i * 7u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t(2) << 20), 0u);
    for (std::uint32_t i = 0; i < count; i += 4099)
        ASSERT_EQ(values[i], i * 7u);
    EXPECT_EQ(values.back(), (count - 1) * 7u);

    values.resize(100);
    values.shrink_to_fit(); // back into a small block
    EXPECT_EQ(values[99], 99u * 7u);
    std::vector<std::uint32_t, platform::LargeBlockAllocator<std::uint32_t>> copy(values);
    EXPECT_EQ(copy, values);
}

} // namespace
