#pragma once

#include <cstdint>
#include <memory>

#include "platform/ByteBuffer.h"
#include "platform/ScratchBytes.h"
#include "table/TextBlock.h"
#include "table/ThousandsCells.h"
#include "table/XColumnCells.h"

namespace quenlix {

// What the conversions on one thread keep from one entry to the next: memory that would
// otherwise be allocated, and its pages touched, for every file, and the last x column. Owned by
// whoever runs the thread (the batch its own, the look ahead its helper's) and handed down to
// what uses it; used by one conversion at a time. Everything goes with the workspace, never with
// the thread: a thread that ends with its batch holds no objects of its own to destroy.
struct Workspace {
    // First, so that it goes last: the buffers of everything below are given back to it.
    BufferPool buffers;
    SpareBlockStorage spareBlock;
    XColumnCache xColumns;
    // What a small input is read into whole, made for the first input (see EntryConversion.cpp).
    std::unique_ptr<std::uint8_t[]> inputBuffer;
    // The thousands cells of signed 16-bit samples, made for the first table that takes them.
    SignedThousandsTable signedThousands;
    // The most sample bytes a conversion holds at once: a file with more is read a band of a
    // table's rows at a time (see SampleBands.h). With the row tiles (64 MiB), the staging of
    // the reads (8 MiB) and the pieces of a table, a conversion stays within 256 MiB.
    std::size_t sampleBudget = kDefaultSampleBudget;
    static constexpr std::size_t kDefaultSampleBudget = std::size_t{160} << 20;
    // Where a file read in many bands puts its samples band after band (see BandScratch.h);
    // nothing: each band is read from the input.
    ScratchMaker scratch;
};

}  // namespace quenlix
