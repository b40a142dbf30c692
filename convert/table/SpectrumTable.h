#pragma once

#include <cstdint>
#include <optional>

#include "outcome/Failure.h"
#include "platform/ByteSource.h"
#include "platform/WorkProgress.h"
#include "spe/BandScratch.h"
#include "spe/SampleBands.h"
#include "spe/SampleBlock.h"
#include "table/OutputSink.h"
#include "table/TableHeading.h"
#include "table/TableMemory.h"
#include "table/XColumnCells.h"

namespace quenlix {

// Writes a region's whole table: three heading lines and a row per x cell, CR LF line ends. Its
// x column is computed beforehand (so that every region's column can be checked before any
// table is written), and perhaps shared with other tables. The first run's samples decide the
// intensity's scale. A large table is made in pieces by `threads` helper threads while this one
// writes them; the text is the same with any number (0: none). The memory the table takes is
// kept in `memory` for the next table of the thread. Between its pieces, a stop requested
// through `stop` throws WorkStopped.
void writeSpectrumTable(const TableHeading& heading, const XColumnCells& xs,
                        const SampleBlock& samples, OutputSink& out, unsigned threads,
                        TableMemory& memory, const StopRequest* stop = nullptr);

// The same table, byte for byte, from samples read from `input` (from `start` on, as far as
// `samples` says the input holds them) a band of rows at a time, within `sampleBudget` bytes of
// samples, into `bands` (see SampleBands.h); from the scratch of `scratched`, where it
// holds this region's bands (see BandScratch.h). Where one row of every run exceeds the budget,
// each row is read and written in parts. Needs an x cell per pixel of the layout.
// Returns Failure::InputNotReadable when the input gives fewer bytes than it holds: the table is
// then unfinished and not to be kept. Each band (each row, where rows are read in parts) is
// counted in `progress`, tableSampleBytes in all, and is a safe point of its stop, as are the
// pieces of a band's rows.
struct ScratchedBands {
    const BandScratch* scratch = nullptr;
    std::size_t region = 0;
};
std::optional<Failure> writeBandedSpectrumTable(const TableHeading& heading, const XColumnCells& xs,
                                                const ByteSource& input, std::uint64_t start,
                                                const SampleExtent& samples, BandMemory& bands,
                                                const ScratchedBands& scratched, OutputSink& out,
                                                unsigned threads, std::size_t sampleBudget,
                                                TableMemory& memory,
                                                WorkProgress* progress = nullptr);

// The first run's samples as far as the input holds them, which decide the scale; nothing when
// the input gives fewer bytes than it holds.
std::optional<SampleBlock> readFirstRun(const ByteSource& input, std::uint64_t start,
                                        const SampleExtent& samples, BufferPool& pool);

// The most bytes the table of `samples` with the x cells `xs` can take: every cell as long as
// a sample's longest text.
std::uint64_t largestTableBytes(const XColumnCells& xs, const SampleExtent& samples);

}  // namespace quenlix
