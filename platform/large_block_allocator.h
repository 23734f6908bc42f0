#pragma once

#include <cstddef>
#include <new>
#include <vector>

// An allocator for arrays that grow to megabytes: the rows of a matrix, the
// columns of a large table. A block of 1 MiB or more is mapped on its own,
// aligned to 2 MiB and offered to the kernel for transparent huge pages, so
// that filling it takes one page fault per 2 MiB instead of one per 4 KiB.
// Where faults are dear (virtual machines) that is most of the cost of
// filling a fresh array. Smaller blocks come from operator new as usual.
namespace platform {

namespace large_blocks {
inline constexpr std::size_t Threshold = std::size_t(1) << 20;
// The size of a transparent huge page, and the alignment the kernel needs.
inline constexpr std::size_t HugePage = std::size_t(2) << 20;
void* allocate(std::size_t bytes);
void deallocate(void* block, std::size_t bytes) noexcept;
} // namespace large_blocks

template <class T> class LargeBlockAllocator {
public:
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <class U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < large_blocks::Threshold)
            return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
        return static_cast<T*>(large_blocks::allocate(bytes));
    }

    void deallocate(T* block, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < large_blocks::Threshold)
            ::operator delete(block, std::align_val_t(alignof(T)));
        else
            large_blocks::deallocate(block, bytes);
    }

    template <class U> bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector of one value per row of a large matrix or table.
template <class T> using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

} // namespace platform
