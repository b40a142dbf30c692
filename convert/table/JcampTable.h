#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "axis/XUnit.h"
#include "outcome/Failure.h"
#include "platform/ByteSource.h"
#include "platform/WorkProgress.h"
#include "spe/SampleBlock.h"
#include "spe/SampleLayout.h"
#include "table/OutputSink.h"
#include "table/TableHeading.h"
#include "table/TableMemory.h"
#include "table/XColumnCells.h"

namespace quenlix {

// What a JCAMP-DX file says of its spectra beside the text table's heading.
struct JcampFacts {
    XUnit unit = XUnit::None;
    bool xInPixels = false;  // the x column holds pixel numbers
    // "YYYY/MM/DD", with " HH:MM:SS" where the time is known; empty where the date is not.
    std::string longDate;
    std::optional<double> laserLine;  // nm, where the file gives one
};

// The region's table as JCAMP-DX 5.01: one block per intensity column (a compound file of
// ##BLOCKS blocks where there are not exactly one), each of (x, y) pairs, ##XYPOINTS=(XY..XY),
// since a calibrated x column is not evenly spaced. x and y are the text table's cells, digit
// for digit, in the same scale; a run held in part gives the pairs it holds. The samples of
// each block are gathered from `samples` one run at a time.
void writeJcampTable(const TableHeading& heading, const JcampFacts& facts, const XColumnCells& xs,
                     const SampleBlock& samples, OutputSink& out, TableMemory& memory);

// The same file, byte for byte, from samples read from `input` (from `start` on): each block
// reads its run on its own, so a file of any size takes one run's samples and its text at a
// time, and the input is read through once. Returns Failure::InputNotReadable when the input
// gives fewer bytes than it holds: the file is then unfinished and not to be kept. Before each
// run's read, a stop requested through `stop` throws WorkStopped.
std::optional<Failure> writeBandedJcampTable(const TableHeading& heading, const JcampFacts& facts,
                                             const XColumnCells& xs, const ByteSource& input,
                                             std::uint64_t start, const SampleExtent& samples,
                                             OutputSink& out, TableMemory& memory,
                                             const StopRequest* stop = nullptr);

}  // namespace quenlix
