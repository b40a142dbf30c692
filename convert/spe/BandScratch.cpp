#include "spe/BandScratch.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "platform/ScratchFile.h"

namespace quenlix {

namespace {

// Band reads, summed over the regions, from which a file is written to a scratch rather than
// read band by band from the input: each of them walks the whole file.
constexpr std::size_t kBandsWorthAScratch = 3;

std::size_t bandsOf(const BandedRegion& region) {
    const std::size_t pixels = region.samples.layout().pixels;
    return (pixels + region.rows - 1) / region.rows;
}

// Where the band of pixels from `first` on starts among a region's bands: the bands before it,
// each a slice of every present run.
std::uint64_t bandOffset(const SampleExtent& samples, std::size_t first) {
    return std::uint64_t{samples.runsPresent()} * first * sampleWidth(samples.layout().type);
}

std::uint64_t scratchBytesOf(const SampleExtent& samples) {
    return bandOffset(samples, samples.layout().pixels);
}

// Runs r0 .. r1 - 1 of a region, among the input's bytes read at once from its byte `from` on.
struct RunsRead {
    std::size_t r0 = 0;
    std::size_t r1 = 0;
    std::size_t from = 0;
    const std::uint8_t* bytes = nullptr;
};

// A region's samples and where its bands go in the scratch.
struct ScratchedRegion {
    const BandedRegion* region = nullptr;
    std::uint64_t base = 0;
};

// Writes the band of pixels first .. first + count - 1 of the runs read into the scratch,
// gathering the slices of as many runs as `staging` holds for each write.
bool writeBandOf(const RunsRead& read, const ScratchedRegion& into, std::size_t first,
                 std::size_t count, ByteBuffer& staging, ScratchBytes& scratch) {
    const SampleExtent& samples = into.region->samples;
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
        const std::uint64_t offset =
            into.base + bandOffset(samples, first) + std::uint64_t{r} * sliceBytes;
        if (bytes != 0 && !scratch.write(offset, {staging.data(), bytes})) {
            return false;
        }
    }
    return true;
}

// Every band's slices of the runs read, each band a safe point of `stop`.
bool writeBandsOf(const RunsRead& read, const ScratchedRegion& into, ByteBuffer& staging,
                  ScratchBytes& scratch, const StopRequest* stop) {
    const std::size_t pixels = into.region->samples.layout().pixels;
    const std::size_t rows = into.region->rows;
    for (std::size_t first = 0; first < pixels; first += rows) {
        stopIfRequested(stop);
        const std::size_t count = std::min(rows, pixels - first);
        if (!writeBandOf(read, into, first, count, staging, scratch)) {
            return false;
        }
    }
    return true;
}

enum class Written { Done, InputShort, ScratchFailed };

// Reads the input's sample bytes from .. end - 1 into `chunk`.
bool readChunk(const ByteSource& input, std::uint64_t start, std::size_t from, std::size_t end,
               ByteBuffer& chunk) {
    const std::size_t bytes = end - from;
    return input.read(start + from, {chunk.data(), bytes}) == bytes;
}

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

// Walks the input once for one region, the runs that `memory.band` holds at a time.
Written walkRuns(const ByteSource& input, std::uint64_t start, const ScratchedRegion& into,
                 BandMemory& memory, ScratchBytes& scratch, WorkProgress& progress) {
    const SampleExtent& samples = into.region->samples;
    const SampleLayout& layout = samples.layout();
    ByteBuffer& chunk = *memory.band;
    for (std::size_t r0 = 0; r0 < samples.runsPresent();) {
        RunsRead read{r0, runsWithin(samples, r0, chunk.capacity()), layout.runOffset(r0),
                      chunk.data()};
        const std::size_t end =
            std::min(samples.held(), layout.runOffset(read.r1 - 1) + layout.rowBytes());
        if (!readChunk(input, start, read.from, end, chunk)) {
            return Written::InputShort;
        }
        if (!writeBandsOf(read, into, memory.staging, scratch, progress.stop())) {
            return Written::ScratchFailed;
        }
        progress.advance(std::uint64_t{read.r1 - read.r0} * layout.rowBytes());
        r0 = read.r1;
    }
    return Written::Done;
}

// Walks the input once for all regions, the whole frames that `memory.band` holds at a time.
Written walkFrames(const ByteSource& input, std::uint64_t start,
                   const std::vector<ScratchedRegion>& regions, BandMemory& memory,
                   ScratchBytes& scratch, WorkProgress& progress) {
    const SampleLayout& any = regions.front().region->samples.layout();
    const std::size_t stride = any.frameStride;
    const std::size_t held = regions.front().region->samples.held();
    const std::size_t frames = (held + stride - 1) / stride;
    ByteBuffer& chunk = *memory.band;
    const std::size_t perRead = chunk.capacity() / stride;
    for (std::size_t f0 = 0; f0 < frames; f0 += perRead) {
        const std::size_t f1 = std::min(frames, f0 + perRead);
        const std::size_t from = f0 * stride;
        const std::size_t end = std::min(held, f1 * stride);
        if (!readChunk(input, start, from, end, chunk)) {
            return Written::InputShort;
        }
        for (const ScratchedRegion& into : regions) {
            const SampleExtent& samples = into.region->samples;
            const std::size_t rows = samples.layout().rows;
            const RunsRead read{f0 * rows, std::min(samples.runsPresent(), f1 * rows), from,
                                chunk.data()};
            if (read.r0 < read.r1 &&
                !writeBandsOf(read, into, memory.staging, scratch, progress.stop())) {
                return Written::ScratchFailed;
            }
        }
        progress.advance(end - from);
    }
    return Written::Done;
}

// Whether a region's bands can go into a scratch at all: more than one run (the bands of one
// run are contiguous slices of the input), and a band's slice of a run fits the staging.
bool scratchable(const BandedRegion& region, const BandMemory& memory) {
    const SampleLayout& layout = region.samples.layout();
    return region.rows != 0 && layout.pixels != 0 && region.samples.runsPresent() > 1 &&
           memory.staging.capacity() >= region.rows * sampleWidth(layout.type);
}

// Whether whole frames of every region fit the band at once: one frame's bytes, each region's
// rows within its frame.
bool framesFit(const std::vector<const BandedRegion*>& regions, const BandMemory& memory) {
    const std::size_t stride = regions.front()->samples.layout().frameStride;
    if (stride == 0 || memory.band->capacity() < stride) {
        return false;
    }
    return std::all_of(regions.begin(), regions.end(), [stride](const BandedRegion* region) {
        const SampleLayout& layout = region->samples.layout();
        return layout.frameStride == stride &&
               layout.regionOffset + boundedProduct(layout.rows, layout.rowBytes()) <= stride;
    });
}

// The regions the scratch takes, and whether they are walked a frame at a time (else each one
// alone, a run at a time, where the band holds a run).
std::vector<const BandedRegion*> regionsToScratch(const std::vector<BandedRegion>& regions,
                                                  const BandMemory& memory, bool& byFrames) {
    std::vector<const BandedRegion*> taken;
    for (const BandedRegion& region : regions) {
        if (scratchable(region, memory)) {
            taken.push_back(&region);
        }
    }
    byFrames = !taken.empty() && framesFit(taken, memory);
    if (!byFrames) {
        std::erase_if(taken, [&memory](const BandedRegion* region) {
            return memory.band->capacity() < region->samples.layout().rowBytes();
        });
    }
    std::size_t bands = 0;
    for (const BandedRegion* region : taken) {
        bands += bandsOf(*region);
    }
    if (bands < kBandsWorthAScratch) {
        taken.clear();
    }
    return taken;
}

// The sample bytes a walk reads: the frames as far as the file holds them, or each region's
// runs.
std::uint64_t walkedBytes(const std::vector<ScratchedRegion>& regions, bool byFrames) {
    if (byFrames) {
        return regions.front().region->samples.held();
    }
    std::uint64_t bytes = 0;
    for (const ScratchedRegion& into : regions) {
        const SampleExtent& samples = into.region->samples;
        bytes += std::uint64_t{samples.runsPresent()} * samples.layout().rowBytes();
    }
    return bytes;
}

Written walk(const ByteSource& input, std::uint64_t start,
             const std::vector<ScratchedRegion>& regions, bool byFrames, BandMemory& memory,
             ScratchBytes& scratch, WorkProgress& progress) {
    progress.plan(walkedBytes(regions, byFrames));
    if (byFrames) {
        return walkFrames(input, start, regions, memory, scratch, progress);
    }
    for (const ScratchedRegion& into : regions) {
        if (const Written written = walkRuns(input, start, into, memory, scratch, progress);
            written != Written::Done) {
            return written;
        }
    }
    return Written::Done;
}

}  // namespace

std::optional<BandScratch> BandScratch::write(const ByteSource& input, std::uint64_t start,
                                              const std::vector<BandedRegion>& regions,
                                              std::uint64_t tableBytes, BandMemory& memory,
                                              const ScratchMaker& makeScratch,
                                              std::optional<Failure>& failure,
                                              WorkProgress* progress) {
    if (!makeScratch || !memory.band) {
        return std::nullopt;
    }
    bool byFrames = false;
    const std::vector<const BandedRegion*> taken = regionsToScratch(regions, memory, byFrames);
    if (taken.empty()) {
        return std::nullopt;
    }
    std::vector<ScratchedRegion> into;
    std::vector<std::optional<std::uint64_t>> bases(regions.size());
    std::uint64_t bytes = 0;
    for (const BandedRegion* region : taken) {
        into.push_back({region, bytes});
        bases[static_cast<std::size_t>(region - regions.data())] = bytes;
        bytes += scratchBytesOf(region->samples);
    }
    std::unique_ptr<ScratchBytes> scratch = makeScratch({bytes, tableBytes});
    if (!scratch) {
        return std::nullopt;
    }
    WorkProgress untold;
    switch (walk(input, start, into, byFrames, memory, *scratch,
                 progress != nullptr ? *progress : untold)) {
        case Written::Done:
            break;
        case Written::InputShort:
            failure = Failure::InputNotReadable;
            return std::nullopt;
        case Written::ScratchFailed:
            return std::nullopt;
    }
    std::vector<SampleExtent> samples;
    for (const BandedRegion& region : regions) {
        samples.push_back(region.samples);
    }
    return BandScratch(std::move(scratch), std::move(samples), std::move(bases));
}

bool BandScratch::holds(std::size_t region) const {
    return region < bases_.size() && bases_[region].has_value();
}

bool BandScratch::readBand(std::size_t region, std::size_t first, std::size_t count,
                           ByteBuffer& band) const {
    const SampleExtent& samples = samples_[region];
    const std::size_t bytes = bandFill(samples, first, count);
    const std::uint64_t offset = *bases_[region] + bandOffset(samples, first);
    if (scratch_->read(offset, {band.data(), bytes}) != bytes) {
        return false;
    }
    band.setSize(bytes);
    return true;
}

ScratchMaker scratchFilesIn(const std::string& folder) {
    return [folder](const ScratchRoom& room) -> std::unique_ptr<ScratchBytes> {
        const std::optional<std::uint64_t> free = platform::freeSpace(folder);
        const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        const bool fits = room.scratchBytes <= most - room.tableBytes &&
                          room.scratchBytes + room.tableBytes <= free.value_or(0);
        return fits ? platform::createScratchFile(folder) : nullptr;
    };
}

}  // namespace quenlix
