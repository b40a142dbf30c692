/*
 * Turns type codes into sample types and widths, and counts the leading runs that hold a given
 * pixel, from which both run counts follow.
 */
#include "spe/SampleLayout.h"

namespace quenlix {

SampleType sampleType(std::int16_t datatype) {
    switch (datatype) {
        case 0:
            return SampleType::Float32;
        case 2:
            return SampleType::Int16;
        case 3:
            return SampleType::UInt16;
        case 8:
            return SampleType::UInt32;
        default:
            return SampleType::Int32;
    }
}

std::size_t sampleWidth(SampleType type) {
    return type == SampleType::Int16 || type == SampleType::UInt16 ? 2 : 4;
}

// Found by bisection, whatever number of runs a header claims.
std::size_t SampleExtent::firstRunWithout(std::size_t pixel) const {
    // Runs below `held` have the pixel, runs from `missing` on lack it: with 3 of 5 runs holding
    // it, the middles 2, 4, 3 end at 3.
    std::size_t held = 0;
    std::size_t missing = layout_.runs();
    while (held < missing) {
        const std::size_t middle = held + (missing - held) / 2;
        if (has(middle, pixel)) {
            held = middle + 1;
        } else {
            missing = middle;
        }
    }
    return held;
}

std::size_t SampleExtent::runsPresent() const {
    return layout_.pixels == 0 ? layout_.frames : firstRunWithout(0);
}

std::size_t SampleExtent::completeRuns() const {
    // Samples of a run lie in order, so holding the last one means holding all.
    return layout_.pixels == 0 ? layout_.frames : firstRunWithout(layout_.pixels - 1);
}

}  // namespace quenlix
