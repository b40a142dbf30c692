#include "spe/SpeCompleteness.h"

#include <limits>

#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"

namespace quenlix {

namespace {

std::size_t boundedSum(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

}  // namespace

std::size_t announcedSampleBytes(const SampleLayout& layout) {
    if (layout.frames == 0 || layout.pixels == 0) {
        return 0;
    }
    // The last run is the last row of the last frame.
    const std::size_t lastFrameStart = boundedProduct(layout.frames - 1, layout.frameStride);
    const std::size_t lastFrameBytes =
        boundedSum(layout.regionOffset, boundedProduct(layout.rows, layout.rowBytes()));
    return boundedSum(lastFrameStart, lastFrameBytes);
}

bool speFileComplete(const ByteSource& input) {
    const HeaderRead read = readSpeHeader(input);
    if (read.bytesRead < kSpeHeaderSize) {
        return false;
    }
    if (!identifierOk(read)) {
        return true;
    }
    const std::uint64_t sampleBytes = input.size() - kSpeHeaderSize;
    if (!announcesFooter(read.header)) {
        return announcedSampleBytes(headerSampleLayout(read.header)) <= sampleBytes;
    }
    // The footer comes after the samples: until it is there whole, its offset lies outside the
    // file or its text is cut, and no footer parses.
    const SpeFooterRead end = readSpeFooter(input, read.header);
    const SpeFooter* footer = end.usable();
    if (footer == nullptr) {
        return false;
    }
    for (const SpeRegion& region : footer->regions) {
        if (announcedSampleBytes(region.layout) > end.maxSampleBytes) {
            return false;
        }
    }
    return true;
}

}  // namespace quenlix
