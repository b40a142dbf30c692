#include "spe/SampleBlock.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/LittleEndian.h"

namespace quenlix {

SampleBlock::SampleBlock(SampleLayout layout, ByteBuffer bytes)
    : SampleBlock(layout, std::make_shared<const ByteBuffer>(std::move(bytes))) {}

SampleBlock::SampleBlock(SampleLayout layout, std::shared_ptr<const ByteBuffer> bytes)
    : extent_(layout, bytes->size()), width_(sampleWidth(layout.type)), bytes_(std::move(bytes)) {}

SampleBlock SampleBlock::region(const SampleLayout& layout) const {
    return SampleBlock(layout, bytes_);
}

namespace {

// A large read is shared with a second thread, which reads the second half while this one reads
// the first: copying from the system's cache takes a processor's time, and nothing else can
// start before the samples are in (bench/README.md: shared read). The bytes are those a read in
// one go gives: the second half counts only when the first is whole.
std::size_t readSamples(const ByteSource& input, std::uint64_t start, std::uint8_t* into,
                        std::size_t size) {
    constexpr std::size_t kShareFrom = std::size_t{8} << 20;
    if (size < kShareFrom) {
        return input.read(start, {into, size});
    }
    const std::size_t half = size / 2;
    std::size_t secondGot = 0;
    std::thread second;
    try {
        second = std::thread([&] {
            secondGot = input.read(start + half, {into + half, size - half});
        });
    } catch (const std::system_error&) {
        return input.read(start, {into, size});
    }
    const std::size_t firstGot = input.read(start, {into, half});
    second.join();
    return firstGot < half ? firstGot : half + secondGot;
}

}  // namespace

std::size_t SampleBlock::bytesToRead(const ByteSource& input, std::uint64_t start,
                                     const SampleLayout& layout, std::size_t maxBytes) {
    const std::size_t width = sampleWidth(layout.type);
    std::size_t wanted = 0;
    // The first frame is read even when the file announces none: it decides the intensity
    // scale.
    const std::size_t frames = std::max<std::size_t>(layout.frames, 1);
    if (layout.pixels != 0) {
        // Up to the last sample of the region's last row in the last frame.
        const std::size_t regionEnd =
            std::min(std::numeric_limits<std::size_t>::max() - layout.regionOffset,
                     boundedProduct(layout.rows, boundedProduct(layout.pixels, width))) +
            layout.regionOffset;
        wanted = boundedProduct(frames - 1, layout.frameStride);
        wanted = std::min(std::numeric_limits<std::size_t>::max() - regionEnd, wanted) + regionEnd;
    }
    // Never reserve more than the file still holds, whatever the header claims.
    const std::uint64_t held = input.bytesFrom(start);
    if (held < wanted) {
        wanted = static_cast<std::size_t>(held);
    }
    return std::min(wanted, maxBytes);
}

SampleBlock SampleBlock::read(const ByteSource& input, std::uint64_t start,
                              const SampleLayout& layout, std::size_t maxBytes, BufferPool* pool) {
    const std::size_t wanted = bytesToRead(input, start, layout, maxBytes);
    ByteBuffer bytes(wanted, pool);
    bytes.setSize(readSamples(input, start, bytes.data(), wanted));
    return SampleBlock(layout, std::move(bytes));
}

std::int64_t SampleBlock::integerAt(std::size_t run, std::size_t pixel) const {
    const std::uint8_t* p = data() + offset(run, pixel);
    switch (layout().type) {
        case SampleType::Int16:
            return load<std::int16_t>(p);
        case SampleType::UInt16:
            return load<std::uint16_t>(p);
        case SampleType::Int32:
            return load<std::int32_t>(p);
        case SampleType::UInt32:
            return load<std::uint32_t>(p);
        case SampleType::Float32:
            break;
    }
    return 0;  // float samples are read through valueAt()
}

double SampleBlock::valueAt(std::size_t run, std::size_t pixel) const {
    if (layout().type == SampleType::Float32) {
        return load<float>(data() + offset(run, pixel));
    }
    return static_cast<double>(integerAt(run, pixel));
}

}  // namespace quenlix
