#include <sys/mman.h>

#include <new>

#include "platform/Memory.h"

namespace quenlix::platform {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUpToHugePage(std::size_t size) {
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

std::optional<PageMapping> mapHugePages(std::size_t bytes) {
    // One huge page more than needed, so that an aligned start can be chosen.
    const std::size_t used = roundUpToHugePage(bytes);
    PageMapping mapping;
    mapping.size = used + kHugePage;
    mapping.base =
        mmap(nullptr, mapping.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping.base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping.base);
    mapping.data = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) / kHugePage * kHugePage);
    // Only advice: without huge pages the buffer works the same, a little slower.
    madvise(mapping.data, used, MADV_HUGEPAGE);
    return mapping;
}

void markPagesFree(const PageMapping& mapping) {
    madvise(mapping.data, mapping.usable(), MADV_FREE);
}

#else

std::optional<PageMapping> mapHugePages(std::size_t) {
    return std::nullopt;
}

void markPagesFree(const PageMapping&) {}

#endif

void unmapPages(const PageMapping& mapping) {
    munmap(mapping.base, mapping.size);
}

}  // namespace quenlix::platform
