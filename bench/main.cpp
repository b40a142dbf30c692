// quenlix_bench: Google Benchmark's usual command line, plus a summary after the runs that puts
// each end-to-end conversion next to its floor, and --quenlix_write_cases=DIR for bench/memory and
// bench/compare.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchCases.h"

namespace quenlix::bench {
void registerConversionBenchmarks();
}

namespace {

constexpr const char* kWriteCases = "--quenlix_write_cases=";
// The conversions: with the helper threads the machine offers, and on the batch's thread alone.
constexpr const char* kConvertPrefixes[] = {"Convert/", "OneThread/"};
// The floors a conversion is put next to: its bytes written through the conversion's output path,
// and (for the batch) the finished tables copied into a new folder.
constexpr const char* kFloorPrefixes[] = {"Floor/", "Copy/"};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The console output as usual, while it keeps each benchmark's real times: the median aggregate
// where repetitions give one, else the median of the runs seen.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                runTimes_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    // One line per case and floor that both ran.
    void printRatios() const {
        const std::map<std::string, double> times = medianTimes();
        bool first = true;
        for (const auto& [name, convertTime] : times) {
            const char* const* convertPrefix =
                std::find_if(std::begin(kConvertPrefixes), std::end(kConvertPrefixes),
                             [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; });
            if (convertPrefix == std::end(kConvertPrefixes)) {
                continue;
            }
            const std::string caseName = name.substr(std::strlen(*convertPrefix));
            const std::string how(*convertPrefix, std::strlen(*convertPrefix) - 1);
            for (const char* floorPrefix : kFloorPrefixes) {
                const auto floor = times.find(floorPrefix + caseName);
                if (floor == times.end() || floor->second <= 0) {
                    continue;
                }
                if (first) {
                    std::printf("\nConversion time / floor time (medians of real time):\n");
                    first = false;
                }
                std::printf("  %-24s %-9s / %-6s %6.2f x  (%.3g / %.3g)\n", caseName.c_str(),
                            how.c_str(),
                            std::string(floorPrefix, std::strlen(floorPrefix) - 1).c_str(),
                            convertTime / floor->second, convertTime, floor->second);
            }
        }
        std::fflush(stdout);
    }

  private:
    std::map<std::string, double> medianTimes() const {
        std::map<std::string, double> times;
        for (const auto& [name, values] : runTimes_) {
            times[name] = median(values);
        }
        for (const auto& [name, value] : medians_) {
            times[name] = value;
        }
        return times;
    }

    std::map<std::string, std::vector<double>> runTimes_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kWriteCases, std::strlen(kWriteCases)) == 0) {
            quenlix::bench::writeCaseFiles(argv[i] + std::strlen(kWriteCases));
            return 0;
        }
    }
    quenlix::bench::registerConversionBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
