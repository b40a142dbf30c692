// quenlix_stop_latency FILE OUTDIR SECONDS...: how long a batch of the one FILE (converted into
// OUTDIR, -u raman, with the batch's default helpers) takes to end once a stop is asked for after
// each of the given SECONDS. For each delay prints the entry's share done when the stop was asked
// for, the time from the request to the batch's end, and what OUTDIR holds afterwards (nothing:
// the entry under way leaves no table).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/Batch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the last share of the entry it was told.
class LastProgress : public quenlix::BatchObserver {
  public:
    void batchStarted(std::size_t) override {}
    void entryStarted(std::size_t, std::size_t) override {}
    void entryProgress(std::size_t, std::uint64_t done, std::uint64_t total) override {
        share_.store(static_cast<double>(done) / static_cast<double>(total));
    }
    void entryFailed(std::size_t, const std::string&, quenlix::Failure) override {}
    void entryConverted(std::size_t, const std::string&,
                        std::optional<quenlix::EntryNote>) override {}
    void batchFinished(const std::vector<quenlix::EntryOutcome>&) override {}

    double share() const { return share_.load(); }

  private:
    std::atomic<double> share_{0.0};
};

std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: quenlix_stop_latency FILE OUTDIR SECONDS...\n", stderr);
        return 2;
    }
    for (int k = 3; k < argc; ++k) {
        const double delay = std::atof(argv[k]);
        quenlix::StopRequest stop;
        quenlix::BatchRequest request;
        request.entries = {argv[1]};
        request.outputFolder = argv[2];
        request.stop = &stop;
        LastProgress observer;
        std::vector<quenlix::EntryOutcome> outcomes;
        std::thread batch([&] { outcomes = quenlix::runBatch(request, observer); });
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        const Clock::time_point asked = Clock::now();
        stop.request();
        batch.join();
        const auto latency = std::chrono::duration<double, std::milli>(Clock::now() - asked);
        const bool undone = !outcomes.empty() && outcomes.front().undone;
        std::printf(
            "after %.1f s: %s at %.1f %% of the entry, ended %.0f ms after the request, "
            "%zu files left in the output folder\n",
            delay, undone ? "stopped" : "converted before the stop", observer.share() * 100,
            latency.count(), entriesIn(argv[2]));
        std::fflush(stdout);
    }
    return 0;
}
