#include "spe/SampleBands.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace quenlix {

namespace {

// The most read at once where slices of neighbouring runs are read together.
constexpr std::size_t kStagingBytes = std::size_t{8} << 20;

// A gap between two slices that is read along rather than skipped: skipping it costs a read of
// its own, some microseconds on a virtual machine, about what copying 64 KiB from the system's
// cache takes.
constexpr std::size_t kGapReadAlong = std::size_t{64} << 10;

bool readExactly(const ByteSource& input, std::uint64_t offset, std::uint8_t* into,
                 std::size_t size) {
    return input.read(offset, std::span<std::uint8_t>(into, size)) == size;
}

}  // namespace

std::size_t heldOf(std::size_t from, std::size_t sliceBytes, std::size_t held) {
    return from >= held ? 0 : std::min(sliceBytes, held - from);
}

std::size_t bandRows(const SampleLayout& layout, std::size_t heldRuns, std::size_t budgetBytes) {
    const std::size_t pixels = std::max<std::size_t>(layout.pixels, 1);
    const std::size_t perRow =
        boundedProduct(std::max<std::size_t>(heldRuns, 1), sampleWidth(layout.type));
    std::size_t rows = std::clamp<std::size_t>(budgetBytes / perRow, 1, pixels);
    // Whole groups of a register's width (16 bytes of each run), which the row tiles turn around
    // in registers, unless the band is all rows. (Whole 64-byte tiles cost more: they cut the 52
    // rows a band of a 4 GiB file of 1340-pixel frames holds to 32, so that the file is read 42
    // times instead of 28.)
    constexpr std::size_t kRegisterBytes = 16;
    const std::size_t groupRows = kRegisterBytes / sampleWidth(layout.type);
    if (rows < pixels && rows >= groupRows) {
        rows = rows / groupRows * groupRows;
    }
    return rows;
}

std::size_t bandRuns(const SampleLayout& layout, std::size_t heldRuns, std::size_t budgetBytes) {
    const std::size_t fit = std::max<std::size_t>(budgetBytes / sampleWidth(layout.type), 1);
    return std::min(heldRuns, fit);
}

std::size_t tableBandRows(const SampleExtent& samples, std::size_t budgetBytes) {
    const std::size_t runs = samples.runsPresent();
    if (bandRuns(samples.layout(), runs, budgetBytes) < runs) {
        return 0;
    }
    return bandRows(samples.layout(), runs, budgetBytes);
}

BandMemory bandMemory(const std::vector<SampleExtent>& regions, std::size_t budgetBytes,
                      BufferPool& pool) {
    std::size_t bandBytes = 0;
    std::size_t held = 0;
    for (const SampleExtent& region : regions) {
        const std::size_t runs = bandRuns(region.layout(), region.runsPresent(), budgetBytes);
        const std::size_t rows = bandRows(region.layout(), runs, budgetBytes);
        const std::size_t width = sampleWidth(region.layout().type);
        bandBytes = std::max(bandBytes, boundedProduct(runs, rows * width));
        held = std::max(held, region.held());
    }
    // No more staging than the budget, nor than the file holds.
    const std::size_t staging = std::min({kStagingBytes, budgetBytes, held});
    return {std::make_shared<ByteBuffer>(bandBytes, &pool), ByteBuffer(staging, &pool)};
}

std::size_t bandFill(const SampleExtent& samples, std::size_t first, std::size_t count) {
    const SampleLayout& layout = samples.layout();
    const std::size_t width = sampleWidth(layout.type);
    const std::size_t sliceBytes = count * width;
    for (std::size_t run = samples.runsPresent(); run-- > 0;) {
        const std::size_t held =
            heldOf(layout.runOffset(run) + first * width, sliceBytes, samples.held());
        if (held != 0) {
            return run * sliceBytes + held;
        }
    }
    return 0;
}

std::uint64_t bandSampleBytes(const SampleExtent& samples, std::size_t count) {
    return std::uint64_t{samples.runsPresent()} * count * sampleWidth(samples.layout().type);
}

std::uint64_t tableSampleBytes(const SampleExtent& samples) {
    return bandSampleBytes(samples, samples.layout().pixels);
}

SampleLayout bandLayout(SampleType type, std::size_t count, std::size_t runs) {
    SampleLayout layout;
    layout.type = type;
    layout.pixels = count;
    layout.rows = 1;
    layout.frames = runs;
    layout.frameStride = count * sampleWidth(type);
    return layout;
}

bool readBand(const ByteSource& input, std::uint64_t start, const SampleExtent& samples,
              std::size_t first, std::size_t count, ByteBuffer& band, ByteBuffer& staging,
              RunRange range) {
    const SampleLayout& layout = samples.layout();
    const std::size_t width = sampleWidth(layout.type);
    const std::size_t sliceBytes = count * width;
    const std::size_t runs = std::min(samples.runsPresent(), range.end);
    const std::size_t held = samples.held();
    const auto sliceAt = [&](std::size_t run) { return layout.runOffset(run) + first * width; };
    const auto bandAt = [&](std::size_t run) { return (run - range.first) * sliceBytes; };
    std::size_t filled = 0;
    std::size_t run = range.first;
    while (run < runs) {
        const std::size_t from = sliceAt(run);
        std::size_t end = from + heldOf(from, sliceBytes, held);
        if (end == from) {
            break;  // the last run, held in part, holds none of these pixels
        }
        // The runs after it whose slices lie close enough to be read along, within the staging.
        std::size_t next = run + 1;
        for (; next < runs; ++next) {
            const std::size_t at = sliceAt(next);
            const std::size_t atEnd = at + heldOf(at, sliceBytes, held);
            if (atEnd == at || at - end > kGapReadAlong || atEnd - from > staging.capacity()) {
                break;
            }
            end = atEnd;
        }
        std::uint8_t* const into = band.data() + bandAt(run);
        if (next == run + 1) {
            if (!readExactly(input, start + from, into, end - from)) {
                return false;
            }
            filled = bandAt(run) + (end - from);
        } else {
            if (!readExactly(input, start + from, staging.data(), end - from)) {
                return false;
            }
            for (std::size_t r = run; r < next; ++r) {
                const std::size_t at = sliceAt(r);
                const std::size_t bytes = heldOf(at, sliceBytes, held);
                std::memcpy(band.data() + bandAt(r), staging.data() + (at - from), bytes);
                filled = bandAt(r) + bytes;
            }
        }
        run = next;
    }
    band.setSize(filled);
    return true;
}

}  // namespace quenlix
