#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "axis/XUnit.h"
#include "batch/Workspace.h"
#include "entry/EntryNames.h"
#include "outcome/Failure.h"
#include "outcome/Outcome.h"
#include "platform/ByteSource.h"
#include "platform/WorkProgress.h"
#include "spe/BandScratch.h"
#include "table/OutputSink.h"
#include "table/TableHeading.h"
#include "table/XColumnCells.h"

namespace quenlix {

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
// the thread goes into `workspace`; without one, it keeps nothing. A large file is read as
// `banding` says. The work is planned and counted in `progress`, where given, in sample bytes
// (every table's, and those of a walk into a scratch), and a stop requested through it ends the
// conversion at the next band, piece or table with WorkStopped; the tables written so far are
// then unfinished and not to be kept.
std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names,
                                  TableRequest request, TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note, Workspace& workspace,
                                  const Banding& banding = {}, WorkProgress* progress = nullptr);
std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names,
                                  TableRequest request, TableSinks& tables,
                                  unsigned tableThreads = 0,
                                  std::optional<EntryNote>* note = nullptr);

// What an input's tables will be, found without writing them: their heading (without the frames'
// starts), each region's x column, whether each region's table is in thousands of counts (its
// first run decides, as in convertSpe), their intensity columns and the most bytes all of them
// can take. The header, footer and first runs are read; the samples are not.
struct TablesSurvey {
    TableHeading heading;
    std::vector<std::shared_ptr<const XColumnCells>> xs;
    std::vector<bool> thousands;
    std::uint64_t runs = 0;
    std::uint64_t largestBytes = 0;
};

// The survey of `input`'s tables, or why convertSpe would refuse it before writing any: the
// wrong format, a floating-point fault of an x column, a first run the input does not give.
std::variant<TablesSurvey, Failure> surveySpe(const ByteSource& input, const TableNames& names,
                                              XUnit unit, Workspace& workspace);

}  // namespace quenlix
