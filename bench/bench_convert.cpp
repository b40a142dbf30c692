// End to end: the batch converting generated SPE files, and the floor of each case: writing the
// same bytes through the same output path without converting anything. And the making of a large
// table alone, in memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "BenchCases.h"
#include "axis/XAxis.h"
#include "batch/Batch.h"
#include "entry/InputFile.h"
#include "entry/OutputFile.h"
#include "spe/SampleBlock.h"
#include "spe/SpeHeader.h"
#include "table/SpectrumTable.h"
#include "table/TableMemory.h"
#include "table/XColumnCells.h"

namespace quenlix::bench {

namespace {

namespace fs = std::filesystem;

// Runs the batch into `folder`, with the helper threads the machine offers or with none; returns
// false when any entry failed.
bool convertAll(const ConversionCase& c, const fs::path& folder, bool helpers = true) {
    BatchRequest request;
    request.entries = c.entries;
    request.outputFolder = folder.string();
    request.unit = XUnit::RamanShift;
    if (!helpers) {
        request.tableThreads = 0;
        request.lookahead = false;
    }
    SilentObserver observer;
    const std::vector<EntryOutcome> outcomes = runBatch(request, observer);
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const EntryOutcome& outcome) { return outcome.converted(); });
}

fs::path tablePath(const ConversionCase& c, const std::string& entry) {
    return c.outputFolder / (fs::path(entry).stem().string() + ".txt");
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tables of a case as the conversion writes them, made once: the floor writes these bytes.
struct WrittenTables {
    std::vector<fs::path> targets;
    std::vector<std::string> texts;
    std::size_t bytes = 0;
};

WrittenTables writtenTables(const ConversionCase& c) {
    WrittenTables tables;
    if (!convertAll(c, c.outputFolder)) {
        return tables;
    }
    for (const std::string& entry : c.entries) {
        tables.targets.push_back(tablePath(c, entry));
        tables.texts.push_back(readWhole(tables.targets.back()));
        tables.bytes += tables.texts.back().size();
    }
    return tables;
}

const WrittenTables& tablesOf(const ConversionCase& c) {
    static std::map<const ConversionCase*, WrittenTables> made;
    const auto found = made.find(&c);
    return found != made.end() ? found->second : made.emplace(&c, writtenTables(c)).first->second;
}

void reportThroughput(benchmark::State& state, const ConversionCase& c, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(c.cells),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// The case's reference tables, or nullptr (the benchmark skipped) when they could not be made.
const WrittenTables* tablesOrSkip(benchmark::State& state, const ConversionCase& c) {
    const WrittenTables& tables = tablesOf(c);
    if (tables.bytes == 0) {
        state.SkipWithError("the conversion failed");
        return nullptr;
    }
    return &tables;
}

// A batch of many small files goes into a new folder each time, as the copy floor does: creating
// a file costs less than replacing one (which also frees the old one), and a batch's tables are
// new more often than not. A large table replaces the one of the run before.
class TargetFolder {
  public:
    TargetFolder(benchmark::State& state, const ConversionCase& c)
        : state_(state), fresh_(c.entries.size() > 1), path_(c.outputFolder), name_(c.name) {}

    // The folder for the next run, made outside the measured time.
    const fs::path& next() {
        if (fresh_) {
            state_.PauseTiming();
            removeLast();
            path_ = path_.parent_path() / (name_ + "-fresh-" + std::to_string(++runs_));
            fs::create_directories(path_);
            state_.ResumeTiming();
        }
        return path_;
    }

    ~TargetFolder() { removeLast(); }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

  private:
    void removeLast() {
        if (fresh_ && runs_ > 0) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }

    benchmark::State& state_;
    bool fresh_;
    fs::path path_;
    std::string name_;
    int runs_ = 0;
};

// Measures `runOnce(tables, folder)` on a case, once per iteration, into the case's target
// folder; it returns nothing, or why it failed (which ends the benchmark).
template <typename RunOnce>
void measureCase(benchmark::State& state, const ConversionCase& c, RunOnce runOnce) {
    const WrittenTables* tables = tablesOrSkip(state, c);
    if (tables == nullptr) {
        return;
    }
    TargetFolder folder(state, c);
    for (auto _ : state) {
        if (const char* failure = runOnce(*tables, folder.next())) {
            state.SkipWithError(failure);
            return;
        }
    }
    reportThroughput(state, c, tables->bytes);
}

void convertCase(benchmark::State& state, const ConversionCase& (*which)(), bool helpers) {
    const ConversionCase& c = which();
    measureCase(state, c, [&](const WrittenTables&, const fs::path& into) -> const char* {
        return convertAll(c, into, helpers) ? nullptr : "the conversion failed";
    });
}

// The table writer hands its text over in blocks of this size.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

bool writeThroughOutputFile(const fs::path& target, const std::string& text) {
    const auto file = OutputFile::create(target.string());
    if (!file) {
        return false;
    }
    for (std::size_t at = 0; at < text.size(); at += kWriteBlock) {
        file->write(text.data() + at, std::min(kWriteBlock, text.size() - at));
    }
    return file->commit();
}

// Writes the finished tables through the conversion's output path (temporary file and rename).
void floorCase(benchmark::State& state, const ConversionCase& (*which)()) {
    measureCase(state, which(), [](const WrittenTables& tables, const fs::path& into) {
        for (std::size_t i = 0; i < tables.targets.size(); ++i) {
            if (!writeThroughOutputFile(into / tables.targets[i].filename(), tables.texts[i])) {
                return "cannot write the floor's file";
            }
        }
        return static_cast<const char*>(nullptr);
    });
}

// Copies the finished tables, as files, into a new folder: what a batch of many small files
// costs at the least.
void copyCase(benchmark::State& state, const ConversionCase& (*which)()) {
    measureCase(state, which(), [](const WrittenTables& tables, const fs::path& into) {
        for (const fs::path& table : tables.targets) {
            std::error_code error;
            if (!fs::copy_file(table, into / table.filename(), error)) {
                return "cannot copy a table";
            }
        }
        return static_cast<const char*>(nullptr);
    });
}

// Takes the text and keeps only its length: the table's making without the file system.
class CountingSink : public OutputSink {
  public:
    void write(const char*, std::size_t size) override { bytes += size; }
    bool ok() const override { return true; }
    std::size_t bytes = 0;
};

// A case's single file read as the batch reads it: header, samples and x column.
struct LoadedFile {
    SpeHeader header;
    SampleBlock samples;
    XColumnCells xs;
};

std::unique_ptr<LoadedFile> loadFile(const std::string& path) {
    const std::optional<platform::FileSource> input = openInputFile(path);
    if (!input) {
        return nullptr;
    }
    const HeaderRead read = readSpeHeader(*input);
    const SampleLayout layout = headerSampleLayout(read.header);
    SampleBlock samples = SampleBlock::read(*input, kSpeHeaderSize, layout);
    XColumnCells xs = XColumnCells::of(xColumn(read.header, nullptr, 0, XUnit::RamanShift));
    return std::make_unique<LoadedFile>(LoadedFile{read.header, std::move(samples), std::move(xs)});
}

// The table of a case's one file made on one thread into memory, and discarded: the cells and
// the gathering of rows, measured apart from the disk and from how two threads share it.
void tableCase(benchmark::State& state, const ConversionCase& (*which)()) {
    const ConversionCase& c = which();
    const std::unique_ptr<LoadedFile> file = loadFile(c.entries.at(0));
    if (!file) {
        state.SkipWithError("cannot read the case's file");
        return;
    }
    std::size_t bytes = 0;
    // Kept from table to table, as a batch keeps it from entry to entry.
    TableMemory memory;
    for (auto _ : state) {
        CountingSink sink;
        writeSpectrumTable(tableHeading(file->header, nullptr, {"a", ".txt"}, XUnit::RamanShift),
                           file->xs, file->samples, sink, 0, memory);
        bytes = sink.bytes;
    }
    reportThroughput(state, c, bytes);
}

}  // namespace

// Each case next to its floor, named so that the summary can pair them.
void registerConversionBenchmarks() {
    struct Case {
        const char* name;
        const ConversionCase& (*which)();
    };
    for (const Case& c : {Case{"a_uint16_1340x10000", caseA}, Case{"b_float32_1340x2000", caseB},
                          Case{"c_int32_1000_files", caseC}, Case{"d_uint16_1340x100x20", caseD},
                          Case{"e_uint16_1x8000000", caseE}}) {
        benchmark::RegisterBenchmark((std::string("Convert/") + c.name).c_str(), convertCase,
                                     c.which, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("OneThread/") + c.name).c_str(), convertCase,
                                     c.which, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Floor/") + c.name).c_str(), floorCase, c.which)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("Copy/c_int32_1000_files", copyCase, caseC)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const Case& c : {Case{"a_uint16_1340x10000", caseA}, Case{"b_float32_1340x2000", caseB},
                          Case{"e_uint16_1x8000000", caseE}}) {
        benchmark::RegisterBenchmark((std::string("Table/") + c.name).c_str(), tableCase, c.which)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace quenlix::bench
