#include "Batch.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "BandScratch.h"
#include "EntriesAhead.h"
#include "EntryConversion.h"
#include "InputFile.h"
#include "SampleBlock.h"
#include "SpeFile.h"
#include "SpeFooter.h"
#include "SpeHeader.h"
#include "SpectrumTable.h"
#include "TableHeading.h"
#include "Workspace.h"
#include "XAxis.h"
#include "XColumnCells.h"
#include "platform/FileSystem.h"
#include "platform/TemporaryNames.h"

namespace quenlix {

namespace {

constexpr const char* kFinished = "Convertierung beendet";

// One entry in its turn: its names, its input and the steps after it. The input is what the look
// ahead converted, where the file still holds the bytes it was converted from; otherwise the
// file found and opened now. Returns why the entry failed, or nothing (and in `note` what to
// know of its tables).
std::optional<Failure> convertEntry(const std::string& entry, const BatchRequest& request,
                                    ConvertedAhead* ahead, std::optional<EntryNote>& note,
                                    Workspace& workspace) {
    if (ahead != nullptr && stillTheSameInput(entry, *ahead)) {
        return writeEntryTables(ahead->names, ahead->tables, note);
    }
    const EntryNames names = deriveEntryNames(entry, request.outputFolder, request.pathStyle);
    const std::string inputPath = findInputFile(entry, names);
    InputHandle input = openBufferedInput(inputPath, workspace);
    if (!input) {
        // Found but refused (no read permission, for instance) is not the same as missing.
        return isRegularFileAt(inputPath) ? Failure::InputNotReadable : Failure::InputNotFound;
    }
    InputConversion conversion(std::move(input), names, request, workspace);
    return writeEntryTables(names, conversion, note);
}

// Tells the observer how the entry went, once its steps are done.
void report(BatchObserver& observer, std::size_t index, const EntryOutcome& outcome) {
    if (outcome.failure) {
        observer.entryFailed(index, outcome.entry, *outcome.failure);
    } else {
        observer.entryConverted(index, outcome.entry, outcome.note);
    }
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

using XColumns = std::vector<std::shared_ptr<const XColumnCells>>;

// Every region's table has an x cell per pixel, as a band of rows takes them.
bool xCellPerPixel(const XColumns& xs, const std::vector<SampleLayout>& layouts) {
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        if (xs[k]->size() != layouts[k].pixels) {
            return false;
        }
    }
    return true;
}

// Each region's table from the samples held whole.
std::optional<Failure> writeWholeTables(const TableHeading& heading, const XColumns& xs,
                                        const SampleBlock& samples,
                                        const std::vector<SampleLayout>& layouts,
                                        TableSinks& tables, unsigned tableThreads,
                                        Workspace& workspace) {
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return Failure::OutputNotCreatable;
        }
        writeSpectrumTable(heading, *xs[k], samples.region(layouts[k]), *out, tableThreads,
                           workspace);
    }
    return std::nullopt;
}

// The regions as their tables read them in bands, and the most bytes their tables can take.
std::vector<BandedRegion> bandedRegions(const std::vector<SampleExtent>& regions,
                                        std::size_t budget) {
    std::vector<BandedRegion> banded;
    for (const SampleExtent& region : regions) {
        banded.push_back({region, tableBandRows(region, budget)});
    }
    return banded;
}

constexpr std::uint64_t kMostBytes = std::numeric_limits<std::uint64_t>::max();

std::uint64_t largestTablesBytes(const XColumns& xs, const std::vector<SampleExtent>& regions) {
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const std::uint64_t table = largestTableBytes(*xs[k], regions[k]);
        bytes = table > kMostBytes - bytes ? kMostBytes : bytes + table;
    }
    return bytes;
}

// Each region's table from samples read a band of rows at a time, into `memory`; a file of
// many bands (summed over its regions) walked once into a scratch first, where there is room.
std::optional<Failure> writeBandedTables(const TableHeading& heading, const XColumns& xs,
                                         const ByteSource& input,
                                         const std::vector<SampleExtent>& regions,
                                         BandMemory& memory, TableSinks& tables,
                                         unsigned tableThreads, Workspace& workspace) {
    std::optional<Failure> failure;
    const std::optional<BandScratch> scratch =
        BandScratch::write(input, kSpeHeaderSize, bandedRegions(regions, workspace.sampleBudget),
                           largestTablesBytes(xs, regions), memory, workspace.scratch, failure);
    // A file written during the walk is not worth its tables (the conversion looks again at the
    // end, for the bands read after it).
    if (failure || (scratch && !input.unchangedSinceOpened())) {
        return failure.value_or(Failure::InputNotReadable);
    }
    for (std::size_t k = 0; k < regions.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return Failure::OutputNotCreatable;
        }
        const ScratchedBands scratched{scratch ? &*scratch : nullptr, k};
        if (const std::optional<Failure> failure =
                writeBandedSpectrumTable(heading, *xs[k], input, kSpeHeaderSize, regions[k], memory,
                                         scratched, *out, tableThreads, workspace)) {
            return failure;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names, XUnit unit,
                                  TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note) {
    Workspace workspace;
    return convertSpe(input, names, unit, tables, tableThreads, note, workspace);
}

std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names, XUnit unit,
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
    const std::size_t sampleBytes =
        SampleBlock::bytesToRead(input, kSpeHeaderSize, layouts.back(), end.maxSampleBytes);
    std::vector<SampleExtent> regions;
    for (const SampleLayout& layout : layouts) {
        regions.emplace_back(layout, sampleBytes);
    }
    // The samples' memory first: held whole or, beyond the budget, a band of rows at a time.
    bool banded = sampleBytes > workspace.sampleBudget;
    BandMemory bands;
    SampleBlock samples;
    if (banded) {
        bands = bandMemory(regions, workspace.sampleBudget, workspace.buffers);
    } else {
        samples = SampleBlock::read(input, kSpeHeaderSize, layouts.back(), end.maxSampleBytes,
                                    &workspace.buffers);
    }
    std::optional<Failure> failure;
    try {
        XColumns xs;
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            xs.push_back(workspace.xColumns.column(header, footer, k, unit));
        }
        const TableHeading heading = tableHeading(header, footer, names, unit);
        if (banded && !xCellPerPixel(xs, layouts)) {
            bands = BandMemory();
            samples = SampleBlock::read(input, kSpeHeaderSize, layouts.back(), end.maxSampleBytes,
                                        &workspace.buffers);
            banded = false;
        }
        failure = banded ? writeBandedTables(heading, xs, input, regions, bands, tables,
                                             tableThreads, workspace)
                         : writeWholeTables(heading, xs, samples, layouts, tables, tableThreads,
                                            workspace);
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    if (failure) {
        return failure;
    }
    // Parts of the input read at different times (header, samples, bands) come from one
    // acquisition only if nobody wrote the file meanwhile.
    if (!input.unchangedSinceOpened()) {
        return Failure::InputNotReadable;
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
    return platform::kOffersLookahead;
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

std::vector<EntryOutcome> runBatch(const BatchRequest& request, BatchObserver& observer) {
    const std::size_t count = request.entries.size();
    observer.batchStarted(count);
    std::vector<EntryOutcome> outcomes;
    outcomes.reserve(count);
    // What the conversions keep from entry to entry lives here and goes with the batch, not in
    // the threads: on Windows (MinGW-w64's runtime, seen under Wine) an object in thread-local
    // storage with a destructor, in a thread that ends, has its memory released before the
    // destructor runs, which corrupts the heap; the window's batch thread and the look ahead's
    // end with the batch. The look ahead keeps a workspace of its own.
    Workspace workspace;
    EntriesAhead ahead(request);
    for (std::size_t i = 0; i < count; ++i) {
        observer.entryStarted(i, count);
        const std::string& entry = request.entries[i];
        const std::unique_ptr<ConvertedAhead> converted = ahead.take(i);
        std::optional<EntryNote> note;
        const std::optional<Failure> failure =
            convertEntry(entry, request, converted.get(), note, workspace);
        outcomes.emplace_back(entry, failure, failure ? std::nullopt : note);
        report(observer, i, outcomes.back());
    }
    observer.batchFinished(outcomes);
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
