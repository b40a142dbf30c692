#include "spe/XmlMemory.h"

#include <cstdlib>
#include <pugixml.hpp>

namespace quenlix {

namespace {

thread_local XmlMemoryLimit* innermostLimit = nullptr;

void* allocateCounted(std::size_t bytes) {
    return chargeXmlMemory(bytes) ? std::malloc(bytes) : nullptr;
}

// Nothing is given back to a limit: it bounds everything handed out while it lived. pugixml's
// own functions are malloc and free, so a block handed out before these were installed is freed
// alike.
void freeBlock(void* block) {
    std::free(block);
}

// pugixml keeps one pair of functions for the whole process, read by every thread.
void installCountedAllocation() {
    static const bool installed = [] {
        pugi::set_memory_management_functions(allocateCounted, freeBlock);
        return true;
    }();
    static_cast<void>(installed);
}

// Installed before main, while no other thread can be inside pugixml.
[[maybe_unused]] const bool installedAtStart = (installCountedAllocation(), true);

}  // namespace

XmlMemoryLimit::XmlMemoryLimit(std::size_t bytes) : limit_(bytes), enclosing_(innermostLimit) {
    // Also for a limit made by another static object's initialisation, before the one above.
    installCountedAllocation();
    innermostLimit = this;
}

XmlMemoryLimit::~XmlMemoryLimit() {
    innermostLimit = enclosing_;
}

bool chargeXmlMemory(std::size_t bytes) {
    for (const XmlMemoryLimit* limit = innermostLimit; limit != nullptr;
         limit = limit->enclosing_) {
        if (bytes > limit->limit_ - limit->charged_) {
            return false;
        }
    }
    for (XmlMemoryLimit* limit = innermostLimit; limit != nullptr; limit = limit->enclosing_) {
        limit->charged_ += bytes;
    }
    return true;
}

}  // namespace quenlix
