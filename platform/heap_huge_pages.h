#pragma once

#include <cstddef>

namespace platform {

// Grows the heap by bytes at once and offers that range to the kernel for
// transparent huge pages, so that the many small blocks a run allocates (a
// company's records, a grid's texts) take one page fault per 2 MiB instead of
// one per 4 KiB. Where faults are dear (virtual machines) that was a sixth of
// the report's time. The memory is only reserved: pages count once touched,
// in steps of 2 MiB. Call it first thing in main(), before the heap grows.
// Returns false where it did nothing: huge pages off, or a heap that is not
// grown with brk (sanitizers, other allocators).
bool adviseHeapHugePages(std::size_t bytes = std::size_t(64) << 20);

} // namespace platform
