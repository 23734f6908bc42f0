#include "platform/heap_huge_pages.h"
#include "platform/large_block_allocator.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>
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

// Where the heap grows with brk (not under the sanitizers, whose allocator
// maps its own memory), the heap's new range is advised for huge pages and
// the allocator goes on serving blocks from it.
TEST(LargeBlockAllocatorTest, TheHeapIsOfferedHugePagesWhereItGrowsWithBrk) {
    const bool advised = platform::adviseHeapHugePages(std::size_t(8) << 20);
    std::vector<char> block(200 * 1024, 'x');
    EXPECT_EQ(block[12345], 'x');
    if (!advised)
        GTEST_SKIP() << "no huge pages here, or a heap without brk";
    // The heap's mappings: the part grown now carries the advice ("hg").
    QFile maps(QStringLiteral("/proc/self/smaps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    bool inHeap = false;
    bool hugeAdvised = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // "start-end perms offset device inode path" or "Key: value".
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.left(dash).contains(':')) {
            const std::uintptr_t end =
                line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            inHeap = end == top;
        } else if (inHeap && line.startsWith("VmFlags:")) {
            hugeAdvised = line.contains(" hg");
        }
    }
    EXPECT_TRUE(hugeAdvised);
}

} // namespace
