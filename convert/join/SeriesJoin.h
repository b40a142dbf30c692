#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchEvents.h"
#include "batch/BatchRequest.h"
#include "platform/ScratchBytes.h"

namespace quenlix {

// A series of files joined into one table: the x column once, then every file's intensity
// columns, each headed "<file name>:int<k>" with the k of its own table.
struct JoinRequest {
    std::vector<std::string> entries;
    // The joined table's path, as given; a file of several regions gives one more table per
    // further region beside it, "_roi<k>" before its extension, as the batch names them.
    std::string output;
    XUnit unit = XUnit::RamanShift;
    TableFormat format = TableFormat::Text;  // txt, csv or csv-de
    bool frameTimes = false;
    PathStyle pathStyle = nativePathStyle();
    unsigned tableThreads = defaultTableHelpers();
    const StopRequest* stop = nullptr;
    std::size_t sampleBudget = Banding::kDefaultSampleBudget;
    // Where the files' own tables wait for the joined one, and a large file's bands (see
    // BandScratch.h): by default scratch files in the output's folder (scratchFilesIn).
    ScratchMaker scratch;
};

struct JoinResult {
    std::vector<EntryOutcome> outcomes;  // one per entry, as a batch's
    // Why nothing was written, where nothing was (a stop aside, which the outcomes tell).
    std::optional<std::string> refusal;
};

// Joins the entries' tables into one (per region), told to `observer` as a batch: each entry's
// start, progress and failure or conversion in entry order, then, where nothing was written, the
// refusal (batchRefused), then the outcomes. An entry that fails (not found, the wrong format, a
// floating-point fault...) fails with the batch's Failure and is left out; one whose regions, x
// column (label and every cell's text) or exposure are not the first's refuses the whole join,
// as do fewer than two entries that convert and the format jcamp. The intensities are in
// thousands of counts where any entry's table would be. Nothing is written but the whole table,
// and that only once complete: a failure or a stop leaves any older table of its name as it was.
// Every entry's table is first written to a scratch (each in its turn, through convertSpe, the
// same cells as its own table), and the joined table is then made of them line by line through
// a small buffer per entry, so that the memory does not grow with the files' sizes.
JoinResult joinTables(const JoinRequest& request, BatchObserver& observer);

}  // namespace quenlix
