#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "join/JoinChecks.h"
#include "platform/ByteSource.h"
#include "platform/WorkProgress.h"
#include "table/OutputSink.h"

namespace quenlix {

// Where one file's table of a region lies in the scratch its tables were written to.
struct ScratchRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// One file's column group of the joined table: its name as line 1 shows it, and its own table
// (three heading lines, or four with the frames' starts, then its rows) in the scratch.
struct JoinedPart {
    std::string name;
    ScratchRange table;
};

// What the joined table of one region says above its columns.
struct JoinedHeading {
    std::string line1;      // without its line end
    std::string unitsLine;  // line 2, as every part's own table has it
    JoinedRegion region;
    std::size_t firstRows = 0;  // the first file's x cells
    // A fourth line of each column's frame's exposure start, where any part's table has one.
    bool frameTimes = false;
};

// Writes the joined table of `parts` (their own tables read from `scratch`) into `out`: the
// heading's two lines, line 3 "cm" and every part's run headings, each "<name>:int<k>", then,
// where asked for and any part has it, the frames' starts (empty cells for a part without
// them), then per row the first part's x cell and every part's cells of that row, CR LF after
// each line. Each part is read through a buffer of `bufferBytes`, so the memory is that times the
// parts, whatever the tables' sizes. Every part's x cells must be the first part's, row for row,
// and its line 2 the heading's: otherwise, or where the scratch does not give its bytes back,
// the reason; the text written so far is then not to be kept. Each read of the scratch is a
// safe point of `stop` (WorkStopped).
std::optional<std::string> writeJoinedTable(const ByteSource& scratch,
                                            const std::vector<JoinedPart>& parts,
                                            const JoinedHeading& heading, std::size_t bufferBytes,
                                            OutputSink& out, const StopRequest* stop);

}  // namespace quenlix
