#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/BatchRequest.h"
#include "batch/SpeConversion.h"
#include "batch/Workspace.h"
#include "entry/EntryNames.h"
#include "entry/OutputFile.h"
#include "outcome/Failure.h"
#include "platform/ByteSource.h"

// One entry's conversion is one sequence of steps: its names, its input, the conversion of the
// input into tables, the output files the tables go into, their commit, and the report of the
// outcome. The batch runs them all in the entry's turn, or the look ahead runs the early ones
// (up to tables in memory) before it and the turn the rest, through the same code.

namespace quenlix {

using InputHandle = std::unique_ptr<ByteSource>;

// The input opened for reading; a small one read whole into the workspace's input buffer.
InputHandle openBufferedInput(const std::string& inputPath, Workspace& workspace);

// The entry's input found (see findInputFile) and opened as openBufferedInput does, or why not:
// Failure::InputNotFound, or Failure::InputNotReadable for a file there that cannot be opened.
std::variant<InputHandle, Failure> openEntryInput(const std::string& entry, const EntryNames& names,
                                                  Workspace& workspace);

// The output files of one entry: the input's table, created before the input is read, and a
// table per further region (regionOutputPath), created when the conversion asks for it. The
// tables are written one after another, so each one asked for finishes the one before, which is
// parked under its temporary name: an entry of any number of regions holds one table open.
// Nothing reaches its target before every table is complete.
class EntryTables : public TableSinks {
  public:
    EntryTables(const EntryNames& names, std::unique_ptr<OutputFile> first) : names_(names) {
        files_.push_back(std::move(first));
    }

    OutputSink* table(std::size_t index) override;

    // Moves every table into place once all of them were written whole; otherwise the temporary
    // files are removed (by the files' destructors), older tables left as they were.
    bool commit();

  private:
    const EntryNames& names_;
    std::vector<std::unique_ptr<OutputFile>> files_;
};

// The step that puts an entry's tables into its output files.
class TableMaker {
  public:
    virtual ~TableMaker() = default;
    // Writes every table of the entry into `tables`; returns why it could not, or nothing (and in
    // `note` what the user should know of the tables).
    virtual std::optional<Failure> makeTables(TableSinks& tables,
                                              std::optional<EntryNote>& note) = 0;
};

// An input opened in the entry's turn, converted straight into the output files.
class InputConversion : public TableMaker {
  public:
    InputConversion(InputHandle input, const EntryNames& names, const BatchRequest& request,
                    Workspace& workspace, WorkProgress& progress)
        : input_(std::move(input)),
          names_(names),
          request_(request),
          workspace_(workspace),
          progress_(progress) {}

    std::optional<Failure> makeTables(TableSinks& tables, std::optional<EntryNote>& note) override;

  private:
    InputHandle input_;
    const EntryNames& names_;
    const BatchRequest& request_;
    Workspace& workspace_;
    WorkProgress& progress_;
};

// An input converted into memory ahead of the entry's turn: how it went and, when it went well,
// its tables, handed to the output files in the turn.
class TablesInMemory : public TableMaker {
  public:
    // Converts `input`, the input's bytes in memory.
    void convert(const ByteSource& input, const EntryNames& names, TableRequest request,
                 TableFormat format, Workspace& workspace);

    std::optional<Failure> makeTables(TableSinks& tables, std::optional<EntryNote>& note) override;

  private:
    std::optional<Failure> failure_;  // why the conversion failed, if it did
    std::optional<EntryNote> note_;
    StringTables tables_;
};

// The steps after the input: the output files, the tables into them from `maker`, their commit.
// Returns why the entry failed, or nothing (and in `note` what to know of its tables).
std::optional<Failure> writeEntryTables(const EntryNames& names, TableMaker& maker,
                                        std::optional<EntryNote>& note);

}  // namespace quenlix
