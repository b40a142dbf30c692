#include "Batch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "FileRead.h"
#include "InputFile.h"
#include "Lookahead.h"
#include "OutputFile.h"
#include "SampleBlock.h"
#include "SpeFooter.h"
#include "SpeHeader.h"
#include "XColumnCells.h"
#include "platform/FileSystem.h"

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
// table per further region, created when the conversion asks for it. Nothing reaches its target
// before every table is complete.
class EntryTables : public TableSinks {
  public:
    EntryTables(const EntryNames& names, std::unique_ptr<OutputFile> first) : names_(names) {
        files_.push_back(std::move(first));
    }

    OutputSink* table(std::size_t index) override {
        while (files_.size() <= index) {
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
// between them took nine system calls per file. One buffer per thread, used by one input at a
// time.
InputHandle openBufferedInput(const std::string& inputPath) {
    InputHandle input(openInputFile(inputPath));
    if (input) {
        thread_local const std::unique_ptr<char[]> buffer(new char[kInputBuffer]);
        std::setvbuf(input.get(), buffer.get(), _IOFBF, kInputBuffer);
    }
    return input;
}

// Converts one entry; returns why it failed, or nothing (and in `note` what to know of it).
std::optional<Failure> convertEntry(const std::string& entry, const BatchRequest& request,
                                    ConversionHost& host, std::optional<EntryNote>& note) {
    const EntryNames names = deriveEntryNames(entry, request.outputFolder, request.pathStyle);
    const std::string inputPath = findInputFile(entry, names);
    const InputHandle input = openBufferedInput(inputPath);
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
                   request.tableThreads, &note);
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
    platform::FileIdentity input;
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
           std::filesystem::symlink_status(std::filesystem::path(inputPath), error).type() ==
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

// A small input read whole with one read and served from memory: through the file, the header,
// footer and sample readers' questions for the position and the size took five more system
// calls per file (three seeks, two looks at the size), each 1.2-1.4 microseconds on our
// benchmark machine.
struct InputInMemory {
    std::vector<char> bytes;  // a vector's bytes stay where they are when it is moved
    InputHandle stream;
    platform::FileIdentity identity;
};

std::optional<InputInMemory> readSmallInput(const std::string& inputPath) {
    const InputHandle file(std::fopen(inputPath.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    InputInMemory input;
    const std::optional<platform::FileIdentity> identity = platform::identityOf(file.get());
    if (!identity || identity->size > kAheadInputLimit) {
        return std::nullopt;
    }
    input.identity = *identity;
    input.bytes.resize(identity->size);
    // Unbuffered: the bytes go straight where they are wanted.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (std::fread(input.bytes.data(), 1, input.bytes.size(), file.get()) != input.bytes.size()) {
        return std::nullopt;
    }
    input.stream.reset(platform::openInMemory(input.bytes.data(), input.bytes.size()));
    if (!input.stream) {
        return std::nullopt;
    }
    return input;
}

// The input opened for a conversion ahead, through the file where streams in memory are not
// offered; nothing when it is missing, unreadable or large.
std::optional<InputInMemory> openSmallInput(const std::string& inputPath) {
    if (platform::kOpensStreamsInMemory) {
        return readSmallInput(inputPath);
    }
    InputInMemory input;
    input.stream = openBufferedInput(inputPath);
    if (!input.stream || bytesLeft(input.stream.get()) > kAheadInputLimit) {
        return std::nullopt;
    }
    const std::optional<platform::FileIdentity> identity = platform::identityOf(input.stream.get());
    if (!identity) {
        return std::nullopt;
    }
    input.identity = *identity;
    return input;
}

// The entry converted into memory, or nothing when it is left to its turn: an input that is
// missing, unreadable, a link or large is then opened and reported on as without a look ahead.
std::unique_ptr<ConvertedAhead> convertAhead(const std::string& entry,
                                             const BatchRequest& request) {
    auto ahead = std::make_unique<ConvertedAhead>();
    ahead->names = deriveEntryNames(entry, request.outputFolder, request.pathStyle);
    const std::string inputPath = inputToReadAhead(entry, ahead->names);
    if (inputPath.empty()) {
        return nullptr;
    }
    const std::optional<InputInMemory> input = openSmallInput(inputPath);
    if (!input) {
        return nullptr;
    }
    ahead->inputPath = inputPath;
    ahead->input = input->identity;
    ahead->failure =
        convertSpe(input->stream.get(), {ahead->names.baseName, ahead->names.extension},
                   request.unit, ahead->tables, 0, &ahead->note);
    return ahead;
}

// Whether the entry's input in its turn is still the file converted ahead: found at the same
// path, with the same identity. (It may have been deleted, replaced or written to meanwhile;
// then the entry is converted in its turn, as without a look ahead.) Where the input was found
// under the entry's own input path, the identity alone tells: that path still leads to the same
// regular file, so it is found there again first; the search is left out, a look-up per file
// of a batch of small ones.
bool stillTheSameInput(const std::string& entry, const ConvertedAhead& ahead) {
    const bool sameIdentity = platform::identityAt(ahead.inputPath) == ahead.input;
    return sameIdentity && (ahead.inputPath == ahead.names.inputPath ||
                            findInputFile(entry, ahead.names) == ahead.inputPath);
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
    const HeaderRead read = readSpeHeader(input);
    // A file cut off inside the header, or with a calibration order beyond the six stored
    // coefficients, cannot be converted faithfully either.
    if (!identifierOk(read) || read.bytesRead < kSpeHeaderSize ||
        read.header.polynom_order > kMaxCalibrationOrder) {
        return Failure::WrongFormat;
    }
    // A newer file's footer, when usable, says where its samples lie; otherwise the header does.
    // A footer that describes its first region but not every further one would lose data.
    const SpeFooterRead end = readSpeFooter(input, read.header);
    const SpeFooter* footer = end.usable();
    if (footer != nullptr && !footer->everyRegionDescribed) {
        return Failure::WrongFormat;
    }
    const std::vector<SampleLayout> layouts = regionLayouts(read.header, footer);
    // The last region ends the samples of a frame; the others lie before it.
    const SampleBlock samples = SampleBlock::read(input, layouts.back(), end.maxSampleBytes);
    try {
        // One cache per thread: the batch's, and any other that converts.
        thread_local XColumnCache cache;
        std::vector<std::shared_ptr<const XColumnCells>> xs;
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            xs.push_back(cache.column(read.header, footer, k, unit));
        }
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            OutputSink* out = tables.table(k);
            if (out == nullptr) {
                return Failure::OutputNotCreatable;
            }
            writeSpectrumTable(read.header, footer, *xs[k], samples.region(layouts[k]), names, unit,
                               *out, tableThreads);
        }
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    if (note != nullptr && xColumnInPixels(read.header, footer, unit)) {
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

bool lookaheadIsExact() {
    return platform::kFileIdentityIsExact;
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
    std::optional<Lookahead<std::unique_ptr<ConvertedAhead>>> lookahead;
    // Only where the look ahead can tell a changed input exactly. (On Windows, besides, a batch
    // with the look ahead corrupted the heap under Wine; its conversions keep thread_local
    // objects in a thread that ends with the batch. Not pursued, as the look ahead is off there.)
    if (request.lookahead && lookaheadIsExact() && count > 1) {
        lookahead.emplace(count, kAheadWindow, [&request](std::size_t i) {
            return convertAhead(request.entries[i], request);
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
            useAhead ? finishAhead(*ahead, host) : convertEntry(entry, request, host, note);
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

}  // namespace quenlix
