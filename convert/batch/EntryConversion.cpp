#include "batch/EntryConversion.h"

#include <vector>

#include "entry/InputFile.h"
#include "entry/OutputFile.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/TemporaryNames.h"
#include "spe/BandScratch.h"

namespace quenlix {

namespace {

constexpr std::size_t kInputBuffer = std::size_t{1} << 16;

}  // namespace

OutputSink* EntryTables::table(std::size_t index) {
    while (files_.size() <= index) {
        files_.back()->park();
        files_.push_back(OutputFile::create(regionOutputPath(names_, files_.size() + 1)));
        if (!files_.back()) {
            return nullptr;
        }
    }
    return files_[index].get();
}

bool EntryTables::commit() {
    for (const auto& file : files_) {
        if (!file->ok()) {
            return false;
        }
    }
    // A terminating signal arriving meanwhile waits until the moves are over, so it does not
    // cut the entry into new and old tables.
    const platform::CommitWindow window;
    // The further regions first: the input's own table, the one a user looks for, comes last.
    for (std::size_t k = files_.size(); k-- > 0;) {
        if (!files_[k]->commit()) {
            return false;
        }
    }
    return true;
}

std::variant<InputHandle, Failure> openEntryInput(const std::string& entry, const EntryNames& names,
                                                  Workspace& workspace) {
    const std::string inputPath = findInputFile(entry, names);
    InputHandle input = openBufferedInput(inputPath, workspace);
    if (!input) {
        // Found but refused (no read permission, for instance) is not the same as missing.
        return isRegularFileAt(inputPath) ? Failure::InputNotReadable : Failure::InputNotFound;
    }
    return input;
}

// The input opened for reading, with the whole of a small file in one read: the header, the
// footer and the samples are then served from memory, where reading each from the file would
// take a system call of its own. One buffer per workspace, used by one input at a time, and
// outliving it.
InputHandle openBufferedInput(const std::string& inputPath, Workspace& workspace) {
    if (!workspace.inputBuffer) {
        workspace.inputBuffer.reset(new std::uint8_t[kInputBuffer]);
    }
    return openInput(inputPath, {workspace.inputBuffer.get(), kInputBuffer});
}

std::optional<Failure> InputConversion::makeTables(TableSinks& tables,
                                                   std::optional<EntryNote>& note) {
    // A large input read in many bands is first written to a scratch beside its tables, where
    // the disk has room for both (see BandScratch.h).
    Banding banding;
    banding.sampleBudget = request_.sampleBudget;
    banding.scratch = scratchFilesIn(
        platform::textFromPath(platform::pathFromText(names_.outputPath).parent_path()));
    return convertSpe(*input_, {names_.baseName, names_.extension, request_.format},
                      {request_.unit, request_.frameTimes}, tables, request_.tableThreads, &note,
                      workspace_, banding, &progress_);
}

void TablesInMemory::convert(const ByteSource& input, const EntryNames& names, TableRequest request,
                             TableFormat format, Workspace& workspace) {
    // Without helper threads: the look ahead's inputs are small, and its thread is the helper.
    failure_ = convertSpe(input, {names.baseName, names.extension, format}, request, tables_, 0,
                          &note_, workspace);
}

std::optional<Failure> TablesInMemory::makeTables(TableSinks& tables,
                                                  std::optional<EntryNote>& note) {
    if (failure_) {
        return failure_;
    }
    for (std::size_t k = 0; k < tables_.tables.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return Failure::OutputNotCreatable;
        }
        const std::string& text = tables_.tables[k].text;
        out->write(text.data(), text.size());
    }
    note = note_;
    return std::nullopt;
}

std::optional<Failure> writeEntryTables(const EntryNames& names, TableMaker& maker,
                                        std::optional<EntryNote>& note) {
    std::unique_ptr<OutputFile> output = OutputFile::create(names.outputPath);
    if (!output) {
        return Failure::OutputNotCreatable;
    }
    EntryTables tables(names, std::move(output));
    if (const std::optional<Failure> failure = maker.makeTables(tables, note)) {
        return failure;
    }
    if (!tables.commit()) {
        return Failure::OutputNotWritable;
    }
    return std::nullopt;
}

}  // namespace quenlix
