#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BatchEvents.h"
#include "ByteSource.h"
#include "EntryNames.h"
#include "Failure.h"
#include "OutputSink.h"
#include "SpectrumTable.h"
#include "Workspace.h"
#include "XUnit.h"

namespace quenlix {

// The processors of this machine, 0 when unknown.
unsigned processorCount();

// At most this many helper threads by default, whatever the processors: with the batch's
// thread, two threads make the cells and write them, and a cell takes about as long to make as
// to write. Each further helper holds another piece and row tile (1.5 and up to 2 MiB for
// tables of up to 32 Ki runs or of one-pixel frames; the tiles of all threads share 64 MiB
// where more rows of very many runs pay) against a conversion's memory budget of its input's
// sample bytes and 16 MiB: with two helpers the table of 8 million one-pixel frames peaked at
// 32.2 MiB of its 31.3.
inline constexpr unsigned kMaxTableHelpers = 1;

// One helper per processor beyond the first, at most kMaxTableHelpers.
unsigned defaultTableHelpers();

// Whether this system offers the look ahead.
bool lookaheadOffered();

struct BatchRequest {
    std::vector<std::string> entries;
    std::string outputFolder;  // empty: each table goes beside its input
    XUnit unit = XUnit::RamanShift;
    PathStyle pathStyle = nativePathStyle();
    // Helper threads that make the pieces of a large table with the batch's thread, whichever
    // of them is free writing the finished ones: by default one per processor beyond the
    // first, at most kMaxTableHelpers; 0 for none. The tables are the same either way.
    unsigned tableThreads = defaultTableHelpers();
    // A helper thread that converts the next small inputs into memory while the batch's thread
    // writes the current entry's tables. Every event and every outcome comes, as
    // without it, from the batch's thread in entry order, and the tables are the same: in its
    // turn the input is read again, and one that does not hold the same bytes then is converted
    // again. On where there is more than one processor; never where lookaheadOffered() is false,
    // whatever this says.
    bool lookahead = processorCount() > 1;
};

// Where the tables of one input go: table 0 is the input's table (of its first region), table
// k >= 1 that of region k + 1 of a version-3 file with several regions.
class TableSinks {
  public:
    virtual ~TableSinks() = default;
    // Null when that table cannot be made.
    virtual OutputSink* table(std::size_t index) = 0;
};

// Tables kept in memory, for tests and the fuzzer.
class StringTables : public TableSinks {
  public:
    OutputSink* table(std::size_t index) override {
        while (tables.size() <= index) {
            tables.emplace_back();
        }
        return &tables[index];
    }
    std::deque<StringSink> tables;
};

// The part of an entry's conversion that depends on the input's bytes alone: header read,
// identifier check, samples and a table per region into `tables`. Every x column is computed
// before any table is asked for, so after a fault or a wrong format nothing has been written.
// The batch runs it on the opened input and temporary output files; tests and the fuzzer run it
// on bytes in memory.
// Returns why the input could not be converted (the wrong format, a floating-point fault, a
// table that could not be made), or nothing when every table was written; then `note`, where
// given, tells what the user should know of the tables. What it keeps for the next conversion on
// the thread goes into `workspace`; without one, it keeps nothing.
std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names, XUnit unit,
                                  TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note, Workspace& workspace);
std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names, XUnit unit,
                                  TableSinks& tables, unsigned tableThreads = 0,
                                  std::optional<EntryNote>* note = nullptr);

// Converts every entry in order, telling `observer` what happens, and returns one outcome per
// entry.
// The batch's thread and its look ahead's each convert with a workspace of their own, made for
// the batch and gone with it.
std::vector<EntryOutcome> runBatch(const BatchRequest& request, BatchObserver& observer);

// "Convertierung beendet", followed by every failed entry with its reason, one per line, and
// every converted entry with a note.
std::string batchSummary(const std::vector<EntryOutcome>& outcomes);

// (i + 1) / n x 100, rounded to the nearest integer with halves to even.
int batchProgress(std::size_t index, std::size_t count);

// The standard error box's text: the message, plus "." when its last character sorts after ".".
std::string errorBoxText(const std::string& message);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary tables a batch has given a name and not
// yet moved into place before they end the process. Once, at start-up, in a program that runs
// batches.
void removeTemporaryTablesOnSignals();

}  // namespace quenlix
