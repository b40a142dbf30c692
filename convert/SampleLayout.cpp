/*
 * Maps a header's sample type code to a SampleType, and that type to its width of 2 or 4 bytes; a
 * code not listed counts as Int32.
 */
#include "SampleLayout.h"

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

}  // namespace quenlix
