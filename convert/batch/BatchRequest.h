#pragma once

#include <string>
#include <vector>

#include "axis/XUnit.h"
#include "entry/EntryNames.h"
#include "platform/WorkProgress.h"
#include "spe/BandScratch.h"
#include "table/TableFormat.h"

namespace quenlix {

// The processors of this machine, 0 when unknown.
unsigned processorCount();

// At most this many helper threads by default, whatever the processors: with the batch's
// thread, two threads make the cells and write them, and a cell takes about as long to make as
// to write. Each further helper holds another piece and row tile (1.5 and up to 2 MiB for
// tables of up to 32 Ki runs or of one-pixel frames; the tiles of all threads share 64 MiB
// where more rows of very many runs pay) against a conversion's memory budget of its input's
// sample bytes and 16 MiB, which two helpers pass (bench/README.md: table helpers).
inline constexpr unsigned kMaxTableHelpers = 1;

// One helper per processor beyond the first, at most kMaxTableHelpers.
unsigned defaultTableHelpers();

struct BatchRequest {
    std::vector<std::string> entries;
    std::string outputFolder;  // empty: each table goes beside its input
    XUnit unit = XUnit::RamanShift;
    TableFormat format = TableFormat::Text;  // and so the tables' extension
    // A fourth heading line in the tables of files that keep when each frame's exposure
    // started: that time for every intensity column (see writeTableHeading).
    bool frameTimes = false;
    PathStyle pathStyle = nativePathStyle();
    // Helper threads that make the pieces of a large table with the batch's thread, whichever
    // of them is free writing the finished ones: by default one per processor beyond the
    // first, at most kMaxTableHelpers; 0 for none. The tables are the same either way.
    unsigned tableThreads = defaultTableHelpers();
    // A helper thread that converts the next small inputs into memory while the batch's thread
    // writes the current entry's tables. Every event and every outcome comes, as
    // without it, from the batch's thread in entry order, and the tables are the same: in its
    // turn the input is read again, and one that does not hold the same bytes then is converted
    // again. On where there is more than one processor.
    bool lookahead = processorCount() > 1;
    // Where given, a stop requested through it ends the batch at its next safe point: between
    // entries, or within one between its tables, bands and pieces. The entry under way then
    // leaves no table behind, and the entries after it are not begun.
    const StopRequest* stop = nullptr;
    // The most sample bytes a conversion holds at once (see Banding).
    std::size_t sampleBudget = Banding::kDefaultSampleBudget;
};

}  // namespace quenlix
