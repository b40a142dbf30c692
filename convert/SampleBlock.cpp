#include "SampleBlock.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "FileRead.h"
#include "LittleEndian.h"
#include "platform/FileSystem.h"

namespace quenlix {

SampleBlock::SampleBlock(SampleLayout layout, ByteBuffer bytes)
    : SampleBlock(layout, std::make_shared<const ByteBuffer>(std::move(bytes))) {}

SampleBlock::SampleBlock(SampleLayout layout, std::shared_ptr<const ByteBuffer> bytes)
    : layout_(layout), width_(sampleWidth(layout.type)), bytes_(std::move(bytes)) {}

SampleBlock SampleBlock::region(const SampleLayout& layout) const {
    return SampleBlock(layout, bytes_);
}

namespace {

// Up to `size` bytes from the stream's position on, in blocks; the bytes read.
std::size_t readInBlocks(std::FILE* file, std::uint8_t* into, std::size_t size) {
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    std::size_t got = 0;
    while (got < size) {
        const std::size_t chunk = std::min(kBlock, size - got);
        const std::size_t read = std::fread(into + got, 1, chunk, file);
        got += read;
        if (read < chunk) {
            break;
        }
    }
    return got;
}

// A large read is shared with a second thread, which reads the second half by position while
// this one reads the first: copying from the system's cache takes a processor's time, about 7 ms
// for the 27 MB of a 1340 x 10000 uint16 file, and nothing else can start before the samples
// are in. The bytes are those a read in one go gives: the second half counts only when the
// first is whole.
std::size_t readSamples(std::FILE* file, std::uint8_t* into, std::size_t size) {
    constexpr std::size_t kShareFrom = std::size_t{8} << 20;
    const std::int64_t start = platform::tellPosition(file);
    if (size < kShareFrom || !platform::kReadsAtOffsetInParallel || start < 0 ||
        platform::fileLength(file) < 0) {
        return readInBlocks(file, into, size);
    }
    const std::size_t half = size / 2;
    std::size_t secondGot = 0;
    std::thread second;
    try {
        second = std::thread([&] {
            secondGot = platform::readAt(file, static_cast<std::uint64_t>(start) + half,
                                         into + half, size - half);
        });
    } catch (const std::system_error&) {
        return readInBlocks(file, into, size);
    }
    const std::size_t firstGot = readInBlocks(file, into, half);
    second.join();
    const std::size_t got = firstGot < half ? firstGot : half + secondGot;
    // Where a read in one go would have left the stream.
    platform::seekPosition(file, start + static_cast<std::int64_t>(got), SEEK_SET);
    return got;
}

}  // namespace

SampleBlock SampleBlock::read(std::FILE* file, const SampleLayout& layout, std::size_t maxBytes,
                              BufferPool* pool) {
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
    wanted = std::min({wanted, maxBytes, bytesLeft(file)});
    ByteBuffer bytes(wanted, pool);
    bytes.setSize(readSamples(file, bytes.data(), wanted));
    return SampleBlock(layout, std::move(bytes));
}

// Runs lie in the file in the order of their numbers, so the runs that hold a pixel are a prefix
// of all runs: found by bisection, whatever number of runs a header claims.
std::size_t SampleBlock::firstRunWithout(std::size_t pixel) const {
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

std::size_t SampleBlock::runsPresent() const {
    return layout_.pixels == 0 ? layout_.frames : firstRunWithout(0);
}

std::size_t SampleBlock::completeRuns() const {
    return layout_.pixels == 0 ? layout_.frames : firstRunWithout(layout_.pixels - 1);
}

std::int64_t SampleBlock::integerAt(std::size_t run, std::size_t pixel) const {
    const std::uint8_t* p = data() + offset(run, pixel);
    switch (layout_.type) {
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
    if (layout_.type == SampleType::Float32) {
        return load<float>(data() + offset(run, pixel));
    }
    return static_cast<double>(integerAt(run, pixel));
}

}  // namespace quenlix
