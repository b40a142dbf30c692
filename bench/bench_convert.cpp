// End to end: the batch converting generated SPE files, and the floor of each case: writing the
// same bytes through the same output path without converting anything.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "Batch.h"
#include "BenchCases.h"
#include "OutputFile.h"

namespace quenlix::bench {

namespace {

namespace fs = std::filesystem;

class SilentHost : public ConversionHost {
  public:
    void setStatus(const std::string&) override {}
    void setProgress(int) override {}
    void repaintNow() override {}
    void showMessage(const std::string&, const std::string&) override {}
    void drawNotice(int, int, const std::string&) override {}
    void showError(const std::string&) override {}
};

// Runs the batch; returns false when any entry failed.
bool convertAll(const ConversionCase& c) {
    BatchRequest request;
    request.entries = c.entries;
    request.outputFolder = c.outputFolder.string();
    request.unit = XUnit::RamanShift;
    SilentHost host;
    const std::vector<EntryOutcome> outcomes = runBatch(request, host);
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
    if (!convertAll(c)) {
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

void convertCase(benchmark::State& state, const ConversionCase& (*which)()) {
    const ConversionCase& c = which();
    const WrittenTables* tables = tablesOrSkip(state, c);
    if (tables == nullptr) {
        return;
    }
    for (auto _ : state) {
        if (!convertAll(c)) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    reportThroughput(state, c, tables->bytes);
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

void floorCase(benchmark::State& state, const ConversionCase& (*which)()) {
    const ConversionCase& c = which();
    const WrittenTables* tables = tablesOrSkip(state, c);
    if (tables == nullptr) {
        return;
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < tables->targets.size(); ++i) {
            if (!writeThroughOutputFile(tables->targets[i], tables->texts[i])) {
                state.SkipWithError("cannot write the floor's file");
                return;
            }
        }
    }
    reportThroughput(state, c, tables->bytes);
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
                                     c.which)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Floor/") + c.name).c_str(), floorCase, c.which)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace quenlix::bench
