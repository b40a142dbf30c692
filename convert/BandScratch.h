#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ByteSource.h"
#include "Failure.h"
#include "SampleBands.h"
#include "ScratchBytes.h"

namespace quenlix {

// Every band of rows takes a slice of every run, and the runs lie across the whole file: read
// from the input, each band walks all of it, so that with the bands the time grows with the
// square of the file. A file of many bands is therefore walked once, and its samples written to
// a scratch band after band, each as readBand lays it out; each band is then one read of the
// scratch. What that costs (the scratch written and read once) pays from a few bands on.

// The bands' samples of one region in a scratch.
class BandScratch {
  public:
    // Writes the samples of `samples` (from `start` on in the input) into a scratch from
    // `makeScratch`, in bands of `rows` pixels of every run, reading the input in runs as many
    // as `memory`'s band holds and writing through its staging. Nothing when the file has too
    // few bands for it to pay, `memory` is too small for a run or a slice, or no scratch could be
    // made or written: the bands are then read from the input. Failure::InputNotReadable when
    // the input gives fewer bytes than it holds.
    static std::optional<BandScratch> write(const ByteSource& input, std::uint64_t start,
                                            const SampleExtent& samples, std::size_t rows,
                                            BandMemory& memory, const ScratchMaker& makeScratch,
                                            std::optional<Failure>& failure);

    // Reads pixels first .. first + count - 1 of every run, a band write() wrote, into `band`
    // as readBand would from the input; false when the scratch gives fewer bytes than it holds.
    bool readBand(std::size_t first, std::size_t count, ByteBuffer& band) const;

  private:
    BandScratch(std::unique_ptr<ScratchBytes> scratch, const SampleExtent& samples)
        : scratch_(std::move(scratch)), samples_(samples) {}

    std::unique_ptr<ScratchBytes> scratch_;
    SampleExtent samples_;
};

// Scratch files in `folder` (platform::createScratchFile), where it has room for them.
ScratchMaker scratchFilesIn(const std::string& folder);

}  // namespace quenlix
