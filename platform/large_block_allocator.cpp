#include "platform/large_block_allocator.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform::large_blocks {
namespace {

std::size_t roundUp(std::size_t bytes) {
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

} // namespace

void* allocate(std::size_t bytes) {
    const std::size_t length = roundUp(bytes);
    if (length < bytes)
        throw std::bad_alloc();
    // Mapped one huge page longer than needed, then trimmed at both ends to
    // a huge-page boundary: the kernel backs only aligned ranges with them.
    void* mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~std::uintptr_t(HugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t tail = start + length + HugePage - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Advice only: without transparent huge pages the block is ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void deallocate(void* block, std::size_t bytes) noexcept {
    if (block)
        munmap(block, roundUp(bytes));
}

} // namespace platform::large_blocks
