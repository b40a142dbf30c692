#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ByteBuffer.h"
#include "ByteSource.h"
#include "SampleLayout.h"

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

// Reads pixels first .. first + count - 1 of every run that `samples` holds (runsPresent())
// from the input (its samples from `start` on) into `band`, run after run: run r's samples at
// r x count x width, as far as the input holds them. Slices that lie close together are read
// with one read through `staging` (its capacity the most read at once); one far from the next is
// read straight into the band. `band` needs room for every present run's slice. False when the
// input gives fewer bytes than its size promised (a read error): what the band holds then is
// not to be used.
bool readBand(const ByteSource& input, std::uint64_t start, const SampleExtent& samples,
              std::size_t first, std::size_t count, ByteBuffer& band, ByteBuffer& staging);

// The bytes of a slice of `sliceBytes` from `from` on that lie within the first `held` bytes.
std::size_t heldOf(std::size_t from, std::size_t sliceBytes, std::size_t held);

// The bytes readBand fills for pixels first .. first + count - 1: a slice of every present run,
// up to the last of them that the input holds (at most the last run is held in part).
std::size_t bandFill(const SampleExtent& samples, std::size_t first, std::size_t count);

// The layout of a band of `count` pixels of every one of `runs` runs, as readBand lays it out.
SampleLayout bandLayout(SampleType type, std::size_t count, std::size_t runs);

}  // namespace quenlix
