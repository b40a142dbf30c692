/*
 * Derives a batch's default thread settings from the processor count.
 */
#include "batch/BatchRequest.h"

#include <algorithm>
#include <thread>

namespace quenlix {

unsigned processorCount() {
    return std::thread::hardware_concurrency();
}

unsigned defaultTableHelpers() {
    const unsigned processors = processorCount();
    // Unguarded, an unknown count of 0 would wrap and give one helper.
    return processors > 1 ? std::min(processors - 1, kMaxTableHelpers) : 0;
}

}  // namespace quenlix
