#include "Batch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "InputFile.h"
#include "Lookahead.h"
#include "OutputFile.h"
#include "SampleBlock.h"
#include "SpeFile.h"
#include "SpeFooter.h"
#include "SpeHeader.h"
#include "XAxis.h"
#include "XColumnCells.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/TemporaryNames.h"

namespace quenlix {

namespace {

constexpr const char* kStatusWorking = "Working...";
constexpr const char* kStatusReady = "Ready...";
constexpr const char* kMessageCaption = "Message";
constexpr const char* kFinished = "Convertierung beendet";
constexpr int kNoticeX = 10;
constexpr int kNoticeY = 10;
constexpr std::size_t kInputBuffer = std::size_t{1} << 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputHandle = std::unique_ptr<std::FILE, FileCloser>;

// The output files of one entry: the input's table, created before the input is read, and a
// table per further region, created when the conversion asks for it. The tables are written one
// after another, so each one asked for finishes the one before, which is parked under its
// temporary name: an entry of any number of regions holds one table open. Nothing reaches its
// target before every table is complete.
class EntryTables : public TableSinks {
  public:
    EntryTables(const EntryNames& names, std::unique_ptr<OutputFile> first) : names_(names) {
        files_.push_back(std::move(first));
    }

    OutputSink* table(std::size_t index) override {
        while (files_.size() <= index) {
            files_.back()->park();
            files_.push_back(OutputFile::create(regionOutputPath(names_, files_.size() + 1)));
            if (!files_.back()) {
                return nullptr;
            }
        }
        return files_[index].get();
    }

    // Moves every table into place once all of them were written whole; otherwise the temporary
    // files are removed (by the files' destructors), older tables left as they were.
    bool commit() {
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

  private:
    const EntryNames& names_;
    std::vector<std::unique_ptr<OutputFile>> files_;
};

// Tells the host of a failed entry as it happens: a wrong format in a message box, a
// floating-point fault in the error box (its message without the cause), a file that could not
// be opened, read or written in a notice on the window that names the reason.
Failure reported(Failure failure, ConversionHost& host) {
    if (failure == Failure::WrongFormat) {
        host.showMessage(failureText(failure), kMessageCaption);
    } else if (isFloatingPointFault(failure)) {
        host.showError(faultMessage(failure));
    } else {
        host.drawNotice(kNoticeX, kNoticeY, "Fehler! " + failureText(failure) + "!");
    }
    return failure;
}

// The input opened for reading, with the whole of a small file in one read: the header, the
// footer's probe and the samples are then served from memory, where 4 KiB reads and the seeks
// between them took nine system calls per file. One buffer per workspace, used by one input at
// a time, and outliving it.
InputHandle openBufferedInput(const std::string& inputPath, Workspace& workspace) {
    InputHandle input(openInputFile(inputPath));
    if (input) {
        if (!workspace.inputBuffer) {
            workspace.inputBuffer.reset(new char[kInputBuffer]);
        }
        std::setvbuf(input.get(), workspace.inputBuffer.get(), _IOFBF, kInputBuffer);
    }
    return input;
}

// Converts one entry; returns why it failed, or nothing (and in `note` what to know of it).
std::optional<Failure> convertEntry(const std::string& entry, const BatchRequest& request,
                                    ConversionHost& host, std::optional<EntryNote>& note,
                                    Workspace& workspace) {
    const EntryNames names = deriveEntryNames(entry, request.outputFolder, request.pathStyle);
    const std::string inputPath = findInputFile(entry, names);
    const InputHandle input = openBufferedInput(inputPath, workspace);
    if (!input) {
        // Found but refused (no read permission, for instance) is not the same as missing.
        return reported(
            isRegularFileAt(inputPath) ? Failure::InputNotReadable : Failure::InputNotFound, host);
    }
    std::unique_ptr<OutputFile> output = OutputFile::create(names.outputPath);
    if (!output) {
        return reported(Failure::OutputNotCreatable, host);
    }
    EntryTables tables(names, std::move(output));

    const std::optional<Failure> failure =
        convertSpe(input.get(), {names.baseName, names.extension}, request.unit, tables,
                   request.tableThreads, &note, workspace);
    if (failure) {
        return reported(*failure, host);
    }
    if (!tables.commit()) {
        return reported(Failure::OutputNotWritable, host);
    }
    return std::nullopt;
}

// A small entry converted ahead of its turn, into memory, and the input it was made from.
struct ConvertedAhead {
    EntryNames names;
    std::string inputPath;
    std::vector<char> input;         // the bytes converted
    std::optional<Failure> failure;  // why the conversion failed, if it did
    std::optional<EntryNote> note;
    StringTables tables;
};

// Inputs up to this size are converted ahead; larger ones in their turn, by the table's helpers.
constexpr std::size_t kAheadInputLimit = std::size_t{1} << 18;
// Entries converted ahead at most: their tables wait in memory.
constexpr std::size_t kAheadWindow = 4;

bool endsWithSpe(const std::string& path) {
    return path.size() >= 4 && equalIgnoringAsciiCase(path.substr(path.size() - 4), ".spe");
}

// An input read ahead must not be one the batch may still write before its turn. The batch
// writes only tables (".txt") and their temporary files (".part"), and an input is always a
// ".spe" file, found under its own name; a link might still lead to a table, so links are left
// to their turn. (Changes from outside the batch are caught in the entry's turn.)
bool readableAhead(const std::string& inputPath) {
    std::error_code error;
    return endsWithSpe(inputPath) &&
           std::filesystem::symlink_status(platform::pathFromText(inputPath), error).type() ==
               std::filesystem::file_type::regular;
}

// The input to convert ahead: a plain ".spe" file under the entry's own input name, found with
// one look-up (the search would end at it, and the check for links is that look-up), or else
// the one the search finds, if it may be read ahead; empty when none may.
std::string inputToReadAhead(const std::string& entry, const EntryNames& names) {
    if (readableAhead(names.inputPath)) {
        return names.inputPath;
    }
    const std::string found = findInputFile(entry, names);
    return found != names.inputPath && readableAhead(found) ? found : std::string();
}

// The entry converted into memory, or nothing when it is left to its turn: an input that is
// missing, unreadable, a link or large is then opened and reported on as without a look ahead.
// The input is read whole with one read and parsed from a stream in memory: through the file,
// the header, footer and sample readers' questions for the position and the size took five
// more system calls per file (three seeks, two looks at the size), each 1.2-1.4 microseconds
// on our benchmark machine.
std::unique_ptr<ConvertedAhead> convertAhead(const std::string& entry, const BatchRequest& request,
                                             Workspace& workspace) {
    auto ahead = std::make_unique<ConvertedAhead>();
    ahead->names = deriveEntryNames(entry, request.outputFolder, request.pathStyle);
    ahead->inputPath = inputToReadAhead(entry, ahead->names);
    if (ahead->inputPath.empty()) {
        return nullptr;
    }
    std::optional<std::vector<char>> input =
        platform::readSmallFile(ahead->inputPath, kAheadInputLimit);
    if (!input) {
        return nullptr;
    }
    ahead->input = std::move(*input);
    const InputHandle stream(platform::openInMemory(ahead->input.data(), ahead->input.size()));
    if (!stream) {
        return nullptr;
    }
    ahead->failure = convertSpe(stream.get(), {ahead->names.baseName, ahead->names.extension},
                                request.unit, ahead->tables, 0, &ahead->note, workspace);
    return ahead;
}

// Whether the entry's input in its turn still holds what was converted ahead: found at the same
// path, and read again there, whole, with the same bytes. The table is then made from what the
// file holds during the entry's turn. Anything less would miss a file rewritten at the same size
// with its time set back (as a copy that keeps times leaves it), and a read ahead that met a
// write half done, after which size and time stay as they were; such an entry, and one whose
// input is gone or replaced, is converted in its turn, as without a look ahead. Where the input
// was found under the entry's own input path, reading it there tells that the path still leads
// to a regular file, so the search would find it there again first; the search is left out, a
// look-up per file of a batch of small ones. Reading again takes the batch's thread five system
// calls per file where a look at the status took one: 3-5 ms of processor time per 1000 small
// files on our benchmark machine, of the 27-36 ms the look ahead takes off it.
bool stillTheSameInput(const std::string& entry, const ConvertedAhead& ahead) {
    if (ahead.inputPath != ahead.names.inputPath &&
        findInputFile(entry, ahead.names) != ahead.inputPath) {
        return false;
    }
    const std::optional<std::vector<char>> now =
        platform::readSmallFile(ahead.inputPath, kAheadInputLimit);
    return now && *now == ahead.input;
}

// The rest of an entry converted ahead, in its turn: the same steps, in the same order, as the
// conversion in turn takes after opening the input (output file, conversion outcome, tables,
// moving them into place), so the host hears the same.
std::optional<Failure> finishAhead(const ConvertedAhead& ahead, ConversionHost& host) {
    std::unique_ptr<OutputFile> output = OutputFile::create(ahead.names.outputPath);
    if (!output) {
        return reported(Failure::OutputNotCreatable, host);
    }
    EntryTables tables(ahead.names, std::move(output));
    if (ahead.failure) {
        return reported(*ahead.failure, host);
    }
    for (std::size_t k = 0; k < ahead.tables.tables.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return reported(Failure::OutputNotCreatable, host);
        }
        const std::string& text = ahead.tables.tables[k].text;
        out->write(text.data(), text.size());
    }
    if (!tables.commit()) {
        return reported(Failure::OutputNotWritable, host);
    }
    return std::nullopt;
}

// The layout of each table's samples: a footer's regions, or else the header's one region.
std::vector<SampleLayout> regionLayouts(const SpeHeader& header, const SpeFooter* footer) {
    if (footer == nullptr) {
        return {headerSampleLayout(header)};
    }
    std::vector<SampleLayout> layouts;
    for (const SpeRegion& region : footer->regions) {
        layouts.push_back(region.layout);
    }
    return layouts;
}

}  // namespace

std::optional<Failure> convertSpe(std::FILE* input, const TableNames& names, XUnit unit,
                                  TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note) {
    Workspace workspace;
    return convertSpe(input, names, unit, tables, tableThreads, note, workspace);
}

std::optional<Failure> convertSpe(std::FILE* input, const TableNames& names, XUnit unit,
                                  TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note, Workspace& workspace) {
    const std::variant<SpeFileStart, Failure> read = readSpeFileStart(input);
    if (const Failure* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    const SpeFileStart& start = std::get<SpeFileStart>(read);
    const SpeHeader& header = start.header;
    const SpeFooterRead& end = start.end;
    // A newer file's footer, when usable, says where its samples lie; otherwise the header does.
    const SpeFooter* footer = start.footer();
    const std::vector<SampleLayout> layouts = regionLayouts(header, footer);
    // The last region ends the samples of a frame; the others lie before it.
    const SampleBlock samples =
        SampleBlock::read(input, layouts.back(), end.maxSampleBytes, &workspace.buffers);
    try {
        std::vector<std::shared_ptr<const XColumnCells>> xs;
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            xs.push_back(workspace.xColumns.column(header, footer, k, unit));
        }
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            OutputSink* out = tables.table(k);
            if (out == nullptr) {
                return Failure::OutputNotCreatable;
            }
            writeSpectrumTable(tableHeading(header, footer, names, unit), *xs[k],
                               samples.region(layouts[k]), *out, tableThreads, workspace);
        }
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    if (note != nullptr && xColumnInPixels(header, footer, unit)) {
        *note = EntryNote::XInPixels;
    }
    return std::nullopt;
}

unsigned processorCount() {
    return std::thread::hardware_concurrency();
}

unsigned defaultTableHelpers() {
    const unsigned processors = processorCount();
    return processors > 1 ? std::min(processors - 1, kMaxTableHelpers) : 0;
}

bool lookaheadOffered() {
    return platform::kOpensStreamsInMemory;
}

int batchProgress(std::size_t index, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    // Exact rational rounding: no floating point, so a half is recognised as a half.
    const std::size_t scaled = (index + 1) * 100;
    std::size_t quotient = scaled / count;
    const std::size_t twiceRemainder = 2 * (scaled % count);
    if (twiceRemainder > count || (twiceRemainder == count && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

std::vector<EntryOutcome> runBatch(const BatchRequest& request, ConversionHost& host) {
    host.setStatus(kStatusWorking);
    const std::size_t count = request.entries.size();
    std::vector<EntryOutcome> outcomes;
    outcomes.reserve(count);
    // What the conversions keep from entry to entry lives here and goes with the batch, not in
    // the threads: on Windows (MinGW-w64's runtime, seen under Wine) an object in thread-local
    // storage with a destructor, in a thread that ends, has its memory released before the
    // destructor runs, which corrupts the heap; the window's batch thread and the look ahead's
    // end with the batch. The look ahead's workspace is used by its thread alone and outlives it.
    Workspace workspace;
    Workspace aheadWorkspace;
    std::optional<Lookahead<std::unique_ptr<ConvertedAhead>>> lookahead;
    // Only where inputs can be parsed from memory, as the look ahead parses them.
    if (request.lookahead && lookaheadOffered() && count > 1) {
        lookahead.emplace(count, kAheadWindow, [&request, &aheadWorkspace](std::size_t i) {
            return convertAhead(request.entries[i], request, aheadWorkspace);
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        host.setProgress(batchProgress(i, count));
        host.repaintNow();
        const std::string& entry = request.entries[i];
        const std::unique_ptr<ConvertedAhead> ahead = lookahead ? lookahead->take(i) : nullptr;
        std::optional<EntryNote> note;
        const bool useAhead = ahead && stillTheSameInput(entry, *ahead);
        const std::optional<Failure> failure =
            useAhead ? finishAhead(*ahead, host)
                     : convertEntry(entry, request, host, note, workspace);
        if (useAhead) {
            note = ahead->note;
        }
        outcomes.emplace_back(entry, failure, failure ? std::nullopt : note);
    }
    host.setStatus(kStatusReady);
    host.showMessage(batchSummary(outcomes), kMessageCaption);
    host.setProgress(0);
    return outcomes;
}

std::string noteText(EntryNote note) {
    switch (note) {
        case EntryNote::XInPixels:
            break;
    }
    return "keine Wellenlängenkalibrierung: x in Pixeln";
}

std::string batchSummary(const std::vector<EntryOutcome>& outcomes) {
    std::vector<const EntryOutcome*> failed;
    std::vector<const EntryOutcome*> noted;
    for (const EntryOutcome& outcome : outcomes) {
        if (!outcome.converted()) {
            failed.push_back(&outcome);
        } else if (outcome.note) {
            noted.push_back(&outcome);
        }
    }
    std::string text = kFinished;
    const std::string ofAll = " von " + std::to_string(outcomes.size()) + "):";
    // All of them: the window shows as many as fit on the screen and the rest on demand.
    if (!failed.empty()) {
        text += "\n\nNicht konvertiert (" + std::to_string(failed.size()) + ofAll;
        for (const EntryOutcome* outcome : failed) {
            text += "\n" + outcome->entry + ": " + failureText(*outcome->failure);
        }
    }
    if (!noted.empty()) {
        text += "\n\nKonvertiert mit Hinweis (" + std::to_string(noted.size()) + ofAll;
        for (const EntryOutcome* outcome : noted) {
            text += "\n" + outcome->entry + " (" + noteText(*outcome->note) + ")";
        }
    }
    return text;
}

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

void removeTemporaryTablesOnSignals() {
    platform::removeTemporariesOnSignals();
}

}  // namespace quenlix
