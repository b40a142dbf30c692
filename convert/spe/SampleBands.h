#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ByteBuffer.h"
#include "platform/ByteSource.h"
#include "spe/SampleLayout.h"

namespace quenlix {

// A table row takes one sample of every run, and the rows are written front to back: a file too
// large to hold is read a band of rows at a time, the samples of those rows of every run, so that
// what is held at once stays within a budget however large the file is. Each band is read once
// and walked by the row tiles within it, so a file of many runs costs no more per byte than one
// of few.

// Rows per band for samples of `held` runs: as many as `budgetBytes` holds of every run, at least
// one and at most the layout's pixels; from a register's worth on (16 bytes), whole registers.
std::size_t bandRows(const SampleLayout& layout, std::size_t heldRuns, std::size_t budgetBytes);

// The memory of an entry's tables read in bands: the band, as large as any region's takes, and
// the staging of the reads. Taken before anything else of the entry is done, as the samples held
// whole are read first, so that memory running out ends the run before any table is begun.
struct BandMemory {
    std::shared_ptr<ByteBuffer> band;
    ByteBuffer staging;
};
BandMemory bandMemory(const std::vector<SampleExtent>& regions, std::size_t budgetBytes,
                      BufferPool& pool);

// Runs first .. end - 1 of a band, where a band cannot hold a row of every run.
struct RunRange {
    std::size_t first = 0;
    std::size_t end = static_cast<std::size_t>(-1);
};

// Runs of which a band holds a row at once: every run, or where one row of every run exceeds
// the budget (a kinetic series of very many short spectra), as many as the budget holds, at
// least one: each row of the table is then written in parts.
std::size_t bandRuns(const SampleLayout& layout, std::size_t heldRuns, std::size_t budgetBytes);

// Rows per band of a region's table: bandRows of the runs it holds, or 0 where a band cannot
// hold a row of every one of them and each row is read in parts (see bandRuns).
std::size_t tableBandRows(const SampleExtent& samples, std::size_t budgetBytes);

// Reads pixels first .. first + count - 1 of every run that `samples` holds (runsPresent()),
// or of those of them in `runs`, from the input (its samples from `start` on) into `band`, run
// after run: run r's samples at (r - runs.first) x count x width, as far as the input holds
// them. Slices that lie close together are read with one read through `staging` (its capacity
// the most read at once); one far from the next is read straight into the band. `band` needs
// room for every such run's slice. False when the input gives fewer bytes than its size
// promised (a read error): what the band holds then is not to be used.
bool readBand(const ByteSource& input, std::uint64_t start, const SampleExtent& samples,
              std::size_t first, std::size_t count, ByteBuffer& band, ByteBuffer& staging,
              RunRange runs = {});

// The bytes of a slice of `sliceBytes` from `from` on that lie within the first `held` bytes.
std::size_t heldOf(std::size_t from, std::size_t sliceBytes, std::size_t held);

// The bytes readBand fills for pixels first .. first + count - 1: a slice of every present run,
// up to the last of them that the input holds (at most the last run is held in part).
std::size_t bandFill(const SampleExtent& samples, std::size_t first, std::size_t count);

// The sample bytes of a region's table: a sample of every present run for each pixel, as its
// bands take them one after another (the work a band of `count` pixels does is count x runs x
// width of them).
std::uint64_t tableSampleBytes(const SampleExtent& samples);
std::uint64_t bandSampleBytes(const SampleExtent& samples, std::size_t count);

// The layout of a band of `count` pixels of every one of `runs` runs, as readBand lays it out.
SampleLayout bandLayout(SampleType type, std::size_t count, std::size_t runs);

}  // namespace quenlix
