#include "platform/Memory.h"

namespace quenlix::platform {

// Large pages need a privilege that users do not hold: buffers stay on the heap.
std::optional<PageMapping> mapHugePages(std::size_t) {
    return std::nullopt;
}

void unmapPages(const PageMapping&) {}

void markPagesFree(const PageMapping&) {}

}  // namespace quenlix::platform
