#include "join/SeriesJoin.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <variant>

#include "batch/EntryConversion.h"
#include "batch/SpeConversion.h"
#include "batch/Workspace.h"
#include "entry/InputFile.h"
#include "entry/OutputFile.h"
#include "join/JoinChecks.h"
#include "join/JoinedLines.h"
#include "outcome/Failure.h"
#include "platform/PathText.h"
#include "spe/BandScratch.h"
#include "table/DelimitedSink.h"

namespace quenlix {

namespace {

// What the parts of a joined table are read through: a buffer each, their sum held to about
// kMergeMemory, but never less than kSmallestBuffer (a read per 16 KiB still costs little) nor
// more than kLargestBuffer each: a thousand files take 32 MiB (bench/README.md: joined series).
constexpr std::size_t kMergeMemory = std::size_t{32} << 20;
constexpr std::size_t kSmallestBuffer = std::size_t{16} << 10;
constexpr std::size_t kLargestBuffer = std::size_t{64} << 10;

constexpr const char* kTooFew = "Weniger als zwei Dateien konvertierbar";
constexpr const char* kNoJcamp =
    "JCAMP-DX fasst keine Serie zu einer Tabelle zusammen (txt, csv oder csv-de wählen)";
constexpr const char* kNoScratch = "Kein Platz für Zwischendatei und Tabelle im Ausgabeordner";
constexpr const char* kScratchUnwritable = "Zwischendatei kann nicht geschrieben werden";
constexpr const char* kOutputIsInput = "Die Tabelle würde eine der Dateien ersetzen";

std::size_t partBuffer(std::size_t parts) {
    return std::clamp(kMergeMemory / std::max<std::size_t>(parts, 1), kSmallestBuffer,
                      kLargestBuffer);
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The joined table's names: its path, and its extension for the tables of further regions.
EntryNames outputNames(const std::string& output, PathStyle style) {
    EntryNames names;
    names.outputPath = output;
    const std::size_t separator = output.find_last_of(style == PathStyle::Windows ? "/\\" : "/");
    const std::size_t dot = output.find_last_of('.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
        names.tableExtension = output.substr(dot);
    }
    return names;
}

std::string folderOf(const std::string& path) {
    return platform::textFromPath(platform::pathFromText(path).parent_path());
}

// An entry as the join takes it.
struct JoinEntry {
    EntryNames names;
    std::string lineName;            // as line 1 shows its file
    std::optional<Failure> failure;  // why it cannot join
    bool told = false;               // the observer heard its outcome
    std::optional<EntryNote> note;
    std::vector<ScratchRange> tables;  // once converted: each region's table in the scratch
};

// The entries' own tables, one after another in one scratch: each entry's regions' tables kept
// where the entry converts, written over by the next where it fails.
class ScratchTables : public TableSinks, private OutputSink {
  public:
    explicit ScratchTables(ScratchBytes& scratch) : scratch_(scratch) {}

    void beginEntry() {
        tables_.clear();
        at_ = kept_;
    }

    OutputSink* table(std::size_t index) override {
        while (tables_.size() <= index) {
            endTable();
            tables_.push_back({at_, at_});
        }
        return this;
    }

    std::vector<ScratchRange> keepEntry() {
        endTable();
        kept_ = at_;
        return tables_;
    }

    // Every write went into the scratch.
    bool written() const { return ok_; }

  private:
    void write(const char* data, std::size_t size) override {
        if (ok_) {
            ok_ = scratch_.write(at_, {reinterpret_cast<const std::uint8_t*>(data), size});
        }
        at_ += size;
    }
    bool ok() const override { return ok_; }

    void endTable() {
        if (!tables_.empty()) {
            tables_.back().end = at_;
        }
    }

    ScratchBytes& scratch_;
    std::uint64_t at_ = 0;
    std::uint64_t kept_ = 0;  // the end of the converted entries' tables
    std::vector<ScratchRange> tables_;
    bool ok_ = true;
};

class SeriesJoin {
  public:
    SeriesJoin(const JoinRequest& request, BatchObserver& observer)
        : request_(request), observer_(observer) {
        for (const std::string& entry : request.entries) {
            JoinEntry joined;
            joined.names = deriveEntryNames(entry, "", request.pathStyle);
            entries_.push_back(std::move(joined));
        }
        makeScratch_ = request.scratch ? request.scratch : scratchFilesIn(folderOf(request.output));
    }

    JoinResult run() {
        observer_.batchStarted(entries_.size());
        JoinResult result;
        try {
            result.refusal = join();
        } catch (const WorkStopped&) {
            // The scratch and the joined table under way are gone with the stack.
        }
        result.outcomes = outcomes();
        if (result.refusal) {
            observer_.batchRefused(*result.refusal);
        }
        observer_.batchFinished(result.outcomes);
        return result;
    }

  private:
    // Why nothing was written, or nothing once the joined table is in place.
    std::optional<std::string> join() {
        if (request_.format == TableFormat::Jcamp) {
            return kNoJcamp;
        }
        if (auto refusal = surveyEntries()) {
            return refusal;
        }
        if (joinable() < 2) {
            tellSurveyFailures();
            return kTooFew;
        }
        if (outputIsAnInput()) {
            tellSurveyFailures();
            return kOutputIsInput;
        }
        const EntryNames outNames = outputNames(request_.output, request_.pathStyle);
        std::unique_ptr<OutputFile> output = OutputFile::create(request_.output);
        if (!output) {
            tellSurveyFailures();
            return failureText(Failure::OutputNotCreatable);
        }
        EntryTables tables(outNames, std::move(output));
        const std::unique_ptr<ScratchBytes> scratch =
            makeScratch_({largestBytes_, saturatingSum(largestBytes_, headingBytes_)});
        if (!scratch) {
            tellSurveyFailures();
            return kNoScratch;
        }
        if (auto refusal = convertEntries(*scratch)) {
            return refusal;
        }
        if (joinable() < 2) {
            return kTooFew;
        }
        for (std::size_t k = 0; k < first_->xs.size(); ++k) {
            if (auto refusal = writeRegion(*scratch, k, tables)) {
                return refusal;
            }
        }
        if (!tables.commit()) {
            return failureText(Failure::OutputNotWritable);
        }
        written_ = true;
        return std::nullopt;
    }

    // Whether the table's path names the input of an entry (or another of its names): the
    // table would replace the file it is made of.
    bool outputIsAnInput() const {
        std::error_code error;
        const std::filesystem::path output = platform::pathFromText(request_.output);
        if (!std::filesystem::exists(output, error)) {
            return false;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string input = findInputFile(request_.entries[i], entries_[i].names);
            if (!input.empty() &&
                std::filesystem::equivalent(output, platform::pathFromText(input), error)) {
                return true;
            }
        }
        return false;
    }

    std::size_t joinable() const {
        return static_cast<std::size_t>(std::count_if(
            entries_.begin(), entries_.end(), [](const JoinEntry& e) { return !e.failure; }));
    }

    // Pass 1: every entry's heading, x columns and scale, held to the first entry's; the first
    // that differs refuses the join.
    std::optional<std::string> surveyEntries() {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            stopIfRequested(request_.stop);
            JoinEntry& entry = entries_[i];
            std::variant<TablesSurvey, Failure> surveyed = surveyEntry(i);
            if (const Failure* failure = std::get_if<Failure>(&surveyed)) {
                entry.failure = *failure;
                continue;
            }
            TablesSurvey& survey = std::get<TablesSurvey>(surveyed);
            entry.lineName = survey.heading.fileName;
            if (!first_) {
                first_ = std::move(survey);
                scales_.assign(first_->thousands.size(), IntensityScale::Counts);
                take(*first_);
                continue;
            }
            if (auto mismatch = joinMismatch(*first_, survey)) {
                tellSurveyFailures(i);
                return mismatch;
            }
            take(survey);
        }
        return std::nullopt;
    }

    std::variant<TablesSurvey, Failure> surveyEntry(std::size_t i) {
        const JoinEntry& entry = entries_[i];
        std::variant<InputHandle, Failure> opened =
            openEntryInput(request_.entries[i], entry.names, workspace_);
        if (const Failure* failure = std::get_if<Failure>(&opened)) {
            return *failure;
        }
        return surveySpe(*std::get<InputHandle>(opened),
                         {entry.names.baseName, entry.names.extension, TableFormat::Text},
                         request_.unit, workspace_);
    }

    // An entry that joins: its scale and its share of the room the scratch and table need.
    void take(const TablesSurvey& survey) {
        for (std::size_t k = 0; k < scales_.size(); ++k) {
            if (survey.thousands[k]) {
                scales_[k] = IntensityScale::Thousands;
            }
        }
        largestBytes_ = saturatingSum(largestBytes_, survey.largestBytes);
        // Each run heading takes the name and a colon in the joined table.
        headingBytes_ =
            saturatingSum(headingBytes_, survey.runs * (survey.heading.fileName.size() + 1));
    }

    // Where the join is refused before the entries are converted: the entries before `end` that
    // failed are told as a batch tells them.
    void tellSurveyFailures(std::size_t end = std::numeric_limits<std::size_t>::max()) {
        for (std::size_t i = 0; i < std::min(end, entries_.size()); ++i) {
            if (entries_[i].failure) {
                observer_.entryStarted(i, entries_.size());
                tell(i);
            }
        }
    }

    void tell(std::size_t i) {
        JoinEntry& entry = entries_[i];
        entry.told = true;
        if (entry.failure) {
            observer_.entryFailed(i, request_.entries[i], *entry.failure);
        } else {
            observer_.entryConverted(i, request_.entries[i], entry.note);
        }
    }

    // Pass 2: each entry's tables into the scratch, in the joined scale, in its turn.
    std::optional<std::string> convertEntries(ScratchBytes& scratch) {
        ScratchTables tables(scratch);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            stopIfRequested(request_.stop);
            observer_.entryStarted(i, entries_.size());
            JoinEntry& entry = entries_[i];
            if (!entry.failure) {
                tables.beginEntry();
                entry.failure = convertEntry(i, tables);
                if (!tables.written()) {
                    return kScratchUnwritable;
                }
                if (!entry.failure) {
                    entry.tables = tables.keepEntry();
                    if (entry.tables.size() != first_->xs.size()) {
                        // The file was written since it was surveyed.
                        return "Bereiche von " + entry.lineName +
                               " weichen ab: " + std::to_string(entry.tables.size()) + " statt " +
                               std::to_string(first_->xs.size());
                    }
                }
            }
            tell(i);
        }
        return std::nullopt;
    }

    std::optional<Failure> convertEntry(std::size_t i, ScratchTables& tables) {
        JoinEntry& entry = entries_[i];
        std::variant<InputHandle, Failure> opened =
            openEntryInput(request_.entries[i], entry.names, workspace_);
        if (const Failure* failure = std::get_if<Failure>(&opened)) {
            return *failure;
        }
        WorkProgress progress(request_.stop, [this, i](std::uint64_t done, std::uint64_t total) {
            observer_.entryProgress(i, done, total);
        });
        TableRequest tableRequest(request_.unit, request_.frameTimes);
        tableRequest.scales = scales_;
        Banding banding;
        banding.sampleBudget = request_.sampleBudget;
        banding.scratch = makeScratch_;
        const std::optional<Failure> failure = convertSpe(
            *std::get<InputHandle>(opened),
            {entry.names.baseName, entry.names.extension, TableFormat::Text}, tableRequest, tables,
            request_.tableThreads, &entry.note, workspace_, banding, &progress);
        if (!failure) {
            progress.finish();
        }
        return failure;
    }

    // The joined table of region k from the converted entries' tables.
    std::optional<std::string> writeRegion(const ScratchBytes& scratch, std::size_t k,
                                           EntryTables& tables) {
        std::vector<JoinedPart> parts;
        for (const JoinEntry& entry : entries_) {
            if (!entry.failure) {
                parts.push_back({entry.lineName, entry.tables[k]});
            }
        }
        const std::string& firstName = parts.front().name;
        JoinedHeading heading;
        heading.line1 = firstName + " bis " + parts.back().name + " (" +
                        std::to_string(parts.size()) + " Dateien) Calib from " + firstName +
                        " History Cosm";
        heading.unitsLine = unitsLine(first_->heading, scales_[k] == IntensityScale::Thousands);
        heading.region = {k, first_->xs.size()};
        heading.firstRows = first_->xs[k]->size();
        heading.frameTimes = request_.frameTimes;
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return failureText(Failure::OutputNotCreatable);
        }
        if (request_.format == TableFormat::Csv || request_.format == TableFormat::CsvGerman) {
            DelimitedSink delimited(*out, request_.format);
            auto refusal = writeJoinedTable(scratch, parts, heading, partBuffer(parts.size()),
                                            delimited, request_.stop);
            delimited.finish();
            return refusal;
        }
        return writeJoinedTable(scratch, parts, heading, partBuffer(parts.size()), *out,
                                request_.stop);
    }

    // Each entry's outcome: a failure told, a conversion told where the joined table was
    // written; every other entry is left undone, since none of it was written.
    std::vector<EntryOutcome> outcomes() const {
        std::vector<EntryOutcome> outcomes;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const JoinEntry& entry = entries_[i];
            if (entry.told && entry.failure) {
                outcomes.emplace_back(request_.entries[i], entry.failure);
            } else if (entry.told && written_) {
                outcomes.emplace_back(request_.entries[i], std::nullopt, entry.note);
            } else {
                outcomes.push_back(EntryOutcome::leftUndone(request_.entries[i]));
            }
        }
        return outcomes;
    }

    const JoinRequest& request_;
    BatchObserver& observer_;
    ScratchMaker makeScratch_;
    Workspace workspace_;
    std::vector<JoinEntry> entries_;
    std::optional<TablesSurvey> first_;   // the first entry that joins
    std::vector<IntensityScale> scales_;  // each region's, of all entries that join
    std::uint64_t largestBytes_ = 0;      // the most all their own tables can take
    std::uint64_t headingBytes_ = 0;      // what their names add to the joined run headings
    bool written_ = false;
};

}  // namespace

JoinResult joinTables(const JoinRequest& request, BatchObserver& observer) {
    return SeriesJoin(request, observer).run();
}

}  // namespace quenlix
