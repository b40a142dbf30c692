#include "BandScratch.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/ScratchFile.h"

namespace quenlix {

namespace {

// Bands from which a file is written to a scratch rather than read band by band from the input.
constexpr std::size_t kBandsWorthAScratch = 3;

// Free space a scratch asks of its folder, in multiples of its size: room for itself and for a
// table of five bytes of text per byte of samples (two-byte samples make 3.4, wider ones fewer),
// so that the scratch never takes the room a table needs.
constexpr std::uint64_t kScratchRoom = 6;

// Where the band of pixels from `first` on starts in the scratch: the bands before it, each a
// slice of every present run.
std::uint64_t bandOffset(const SampleExtent& samples, std::size_t first) {
    return std::uint64_t{samples.runsPresent()} * first * sampleWidth(samples.layout().type);
}

// Runs r0 .. r1 - 1 of the input read at once, from the input's byte `from` on.
struct RunsRead {
    std::size_t r0 = 0;
    std::size_t r1 = 0;
    std::size_t from = 0;
    const std::uint8_t* bytes = nullptr;
};

// The runs from `r0` on whose bytes lie within `capacity` bytes of run r0's first, at least r0.
std::size_t runsWithin(const SampleExtent& samples, std::size_t r0, std::size_t capacity) {
    const SampleLayout& layout = samples.layout();
    const std::size_t runs = samples.runsPresent();
    const std::size_t from = layout.runOffset(r0);
    std::size_t r1 = r0 + 1;
    while (r1 < runs && layout.runOffset(r1) + layout.rowBytes() - from <= capacity) {
        ++r1;
    }
    return r1;
}

// Writes the band of pixels first .. first + count - 1 of the runs read into the scratch,
// gathering the slices of as many runs as `staging` holds for each write.
bool writeBandOf(const RunsRead& read, const SampleExtent& samples, std::size_t first,
                 std::size_t count, ByteBuffer& staging, ScratchBytes& scratch) {
    const SampleLayout& layout = samples.layout();
    const std::size_t width = sampleWidth(layout.type);
    const std::size_t sliceBytes = count * width;
    const std::size_t perWrite = staging.capacity() / sliceBytes;
    for (std::size_t r = read.r0; r < read.r1; r += perWrite) {
        const std::size_t end = std::min(read.r1, r + perWrite);
        std::size_t bytes = 0;
        for (std::size_t run = r; run < end; ++run) {
            const std::size_t at = layout.runOffset(run) + first * width;
            const std::size_t held = heldOf(at, sliceBytes, samples.held());
            if (held == 0) {
                break;  // the last run, held in part, holds none of these pixels
            }
            std::memcpy(staging.data() + (run - r) * sliceBytes, read.bytes + (at - read.from),
                        held);
            bytes = (run - r) * sliceBytes + held;
        }
        const std::uint64_t offset = bandOffset(samples, first) + std::uint64_t{r} * sliceBytes;
        if (bytes != 0 && !scratch.write(offset, {staging.data(), bytes})) {
            return false;
        }
    }
    return true;
}

enum class Written { Done, InputShort, ScratchFailed };

// Walks the input once, the runs that `memory.band` holds at a time, and writes each band's
// slices of them into the scratch.
Written writeBands(const ByteSource& input, std::uint64_t start, const SampleExtent& samples,
                   std::size_t rows, BandMemory& memory, ScratchBytes& scratch) {
    const SampleLayout& layout = samples.layout();
    const std::size_t runs = samples.runsPresent();
    ByteBuffer& chunk = *memory.band;
    for (std::size_t r0 = 0; r0 < runs;) {
        RunsRead read;
        read.r0 = r0;
        read.r1 = runsWithin(samples, r0, chunk.capacity());
        read.from = layout.runOffset(r0);
        const std::size_t end =
            std::min(samples.held(), layout.runOffset(read.r1 - 1) + layout.rowBytes());
        const std::size_t bytes = end - read.from;
        if (input.read(start + read.from, {chunk.data(), bytes}) != bytes) {
            return Written::InputShort;
        }
        read.bytes = chunk.data();
        for (std::size_t first = 0; first < layout.pixels; first += rows) {
            const std::size_t count = std::min(rows, layout.pixels - first);
            if (!writeBandOf(read, samples, first, count, memory.staging, scratch)) {
                return Written::ScratchFailed;
            }
        }
        r0 = read.r1;
    }
    return Written::Done;
}

// Whether the bands are worth a scratch, and `memory` holds a run and a band's slice of one.
bool scratchPays(const SampleExtent& samples, std::size_t rows, const BandMemory& memory) {
    const SampleLayout& layout = samples.layout();
    const std::size_t pixels = layout.pixels;
    const std::size_t bands = rows == 0 ? 0 : (pixels + rows - 1) / rows;
    return bands >= kBandsWorthAScratch && samples.runsPresent() > 1 && memory.band &&
           memory.band->capacity() >= layout.rowBytes() &&
           memory.staging.capacity() >= rows * sampleWidth(layout.type);
}

}  // namespace

std::optional<BandScratch> BandScratch::write(const ByteSource& input, std::uint64_t start,
                                              const SampleExtent& samples, std::size_t rows,
                                              BandMemory& memory, const ScratchMaker& makeScratch,
                                              std::optional<Failure>& failure) {
    if (!makeScratch || !scratchPays(samples, rows, memory)) {
        return std::nullopt;
    }
    const std::uint64_t bytes = bandOffset(samples, samples.layout().pixels);
    std::unique_ptr<ScratchBytes> scratch = makeScratch(bytes);
    if (!scratch) {
        return std::nullopt;
    }
    switch (writeBands(input, start, samples, rows, memory, *scratch)) {
        case Written::Done:
            return BandScratch(std::move(scratch), samples);
        case Written::InputShort:
            failure = Failure::InputNotReadable;
            return std::nullopt;
        case Written::ScratchFailed:
            break;
    }
    return std::nullopt;
}

bool BandScratch::readBand(std::size_t first, std::size_t count, ByteBuffer& band) const {
    const std::size_t bytes = bandFill(samples_, first, count);
    if (scratch_->read(bandOffset(samples_, first), {band.data(), bytes}) != bytes) {
        return false;
    }
    band.setSize(bytes);
    return true;
}

ScratchMaker scratchFilesIn(const std::string& folder) {
    return [folder](std::uint64_t bytes) -> std::unique_ptr<ScratchBytes> {
        const std::optional<std::uint64_t> free = platform::freeSpace(folder);
        if (!free || bytes > *free / kScratchRoom) {
            return nullptr;
        }
        return platform::createScratchFile(folder);
    };
}

}  // namespace quenlix
