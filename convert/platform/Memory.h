#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Memory of their own for large buffers, on huge pages where the system offers them (Linux).
// One implementation per platform (MemoryPosix.cpp, MemoryWindows.cpp).
namespace quenlix::platform {

// A mapping and the aligned start of its usable bytes.
struct PageMapping {
    void* base = nullptr;
    std::size_t size = 0;
    std::uint8_t* data = nullptr;

    std::size_t usable() const {
        return size - static_cast<std::size_t>(data - static_cast<std::uint8_t*>(base));
    }
};

// A mapping of at least `bytes` usable bytes on huge pages; nothing where the system offers no
// such pages (the caller takes the heap then). Throws std::bad_alloc where it offers them but
// has no memory left.
std::optional<PageMapping> mapHugePages(std::size_t bytes);

// Gives the mapping back to the system.
void unmapPages(const PageMapping& mapping);

// Lets the system take the mapping's pages back when it runs short of memory, the mapping kept.
void markPagesFree(const PageMapping& mapping);

}  // namespace quenlix::platform
