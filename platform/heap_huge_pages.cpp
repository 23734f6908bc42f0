#include "platform/heap_huge_pages.h"

#include "platform/large_block_allocator.h"

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using large_blocks::HugePage;

bool hugePagesOffered() {
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!setting.open(QIODevice::ReadOnly))
        return false;
    const QByteArray modes = setting.readAll();
    return modes.contains("[always]") || modes.contains("[madvise]");
}

} // namespace

bool adviseHeapHugePages(std::size_t bytes) {
    if (!hugePagesOffered() || bytes > std::size_t(INT32_MAX))
        return false;
    // glibc grows the heap by the request plus this pad, and keeps the pad
    // when it gives memory back.
    mallopt(M_TOP_PAD, int(bytes));
    // Blocks below the mapping threshold come from the heap: allocate until
    // the heap grows, which it does by the pad at once.
    auto* const before = static_cast<char*>(sbrk(0));
    std::vector<void*> probes;
    probes.reserve(64);
    while (static_cast<char*>(sbrk(0)) == before && probes.size() < 64)
        probes.push_back(std::malloc(64 * 1024));
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from =
        (reinterpret_cast<std::uintptr_t>(before) + HugePage - 1) & ~(HugePage - 1);
    // Advised while the probes hold the range: freeing them gives back what
    // lies beyond the pad. Advice only: the kernel may still use small pages.
    const bool advised = end > from + HugePage &&
                         madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE) == 0;
    for (void* probe : probes)
        std::free(probe);
    return advised;
}

} // namespace platform
