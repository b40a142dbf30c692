#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outcome/Failure.h"
#include "platform/ByteSource.h"
#include "platform/ScratchBytes.h"
#include "platform/WorkProgress.h"
#include "spe/SampleBands.h"

namespace quenlix {

// Every band of rows takes a slice of every run, and the runs lie across the whole file: read
// from the input, each band walks all of it, and so does each region of a file of several, so
// that the time grows with the file times its bands, summed over its regions. A file of many
// bands is therefore walked once for all its regions, and their samples written to a scratch,
// region after region and band after band, each band as readBand lays it out; each band is then
// one read of the scratch. What that costs (the scratch written and read once) pays from a few
// bands on.

// How a conversion reads a large file: the most sample bytes it holds at once (a file with more
// is read a band of a table's rows at a time, see SampleBands.h; with the row tiles, 64 MiB, the
// staging of the reads, 8 MiB, and the pieces of a table, a conversion stays within 256 MiB),
// and where a file of many bands puts its samples (nothing: each band is read from the input).
struct Banding {
    static constexpr std::size_t kDefaultSampleBudget = std::size_t{160} << 20;
    std::size_t sampleBudget = kDefaultSampleBudget;
    ScratchMaker scratch;
};

// One region of an entry as its table reads it: its samples and the rows of its bands, 0 where
// its rows are read in parts (a band cannot hold a row of every run), which a scratch leaves out.
struct BandedRegion {
    SampleExtent samples;
    std::size_t rows = 0;
};

// The bands' samples of an entry's regions in one scratch.
class BandScratch {
  public:
    // Writes the bands of `regions` (their samples from `start` on in the input) into a scratch
    // from `makeScratch`, asking room for it and for `tableBytes` of tables beside it. The input
    // is walked once, as many whole frames at a time as `memory`'s band holds (or, for frames
    // larger than that, each region's runs on their own), written through its staging. Nothing
    // when the bands are too few for it to pay, `memory` is too small for a slice, or no scratch
    // could be made or written: the bands are then read from the input.
    // Failure::InputNotReadable when the input gives fewer bytes than it holds. A walk is
    // planned in `progress` once the scratch is made (the sample bytes it reads) and counted
    // there read by read, each read a safe point of its stop.
    static std::optional<BandScratch> write(const ByteSource& input, std::uint64_t start,
                                            const std::vector<BandedRegion>& regions,
                                            std::uint64_t tableBytes, BandMemory& memory,
                                            const ScratchMaker& makeScratch,
                                            std::optional<Failure>& failure,
                                            WorkProgress* progress = nullptr);

    // Whether region `region`'s bands are in the scratch.
    bool holds(std::size_t region) const;

    // Reads pixels first .. first + count - 1 of every run of region `region` (one it holds)
    // into `band` as readBand would from the input; false when the scratch gives fewer bytes
    // than it holds.
    bool readBand(std::size_t region, std::size_t first, std::size_t count, ByteBuffer& band) const;

  private:
    BandScratch(std::unique_ptr<ScratchBytes> scratch, std::vector<SampleExtent> samples,
                std::vector<std::optional<std::uint64_t>> bases)
        : scratch_(std::move(scratch)), samples_(std::move(samples)), bases_(std::move(bases)) {}

    std::unique_ptr<ScratchBytes> scratch_;
    std::vector<SampleExtent> samples_;
    // Where each region's bands begin in the scratch; nothing for a region left out.
    std::vector<std::optional<std::uint64_t>> bases_;
};

// Scratch files in `folder` (platform::createScratchFile), where it has room for them and for
// the tables they are made for.
ScratchMaker scratchFilesIn(const std::string& folder);

}  // namespace quenlix
