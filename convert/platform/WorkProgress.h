#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// How long work under way is stopped and followed: a request to stop, set from any thread and
// looked at by the work at its safe points, and the count of the work done that the work reports
// as it goes.
namespace quenlix {

// A request to stop a batch: set once from any thread (the window's, say), looked at by the
// batch's threads at their safe points.
class StopRequest {
  public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> requested_{false};
};

// Thrown at a safe point once a stop was requested: the work under way unwinds as a failed one
// does, its temporary tables removed by their destructors.
struct WorkStopped {};

// Throws WorkStopped when `stop` is given and was requested.
void stopIfRequested(const StopRequest* stop);

// The work of one entry counted in sample bytes: what the steps plan (the total), what they have
// done, and a report of how far they came, at most once per kReportInterval and only when the
// count changed, the first change at once, plus the final count. Each count of work done is a
// safe point: a stop requested meanwhile ends the work there. Used by one thread, the batch's.
class WorkProgress {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;
    static constexpr std::chrono::milliseconds kReportInterval{100};

    // Reports nothing and never stops.
    WorkProgress() = default;
    WorkProgress(const StopRequest* stop, Report report, Now now = &Clock::now)
        : stop_(stop), report_(std::move(report)), now_(std::move(now)) {}

    const StopRequest* stop() const { return stop_; }

    // Adds work to the total; all of it planned before its first count of work done.
    void plan(std::uint64_t bytes);
    // Counts work done (never beyond the total), then stops if asked to, else reports when due.
    void advance(std::uint64_t bytes);
    // All planned work is done: reports the total where the last report said less. Nothing for
    // work that planned nothing.
    void finish();

    std::uint64_t done() const { return done_; }
    std::uint64_t total() const { return total_; }

  private:
    void report();

    const StopRequest* stop_ = nullptr;
    Report report_;
    Now now_ = &Clock::now;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
    std::optional<Clock::time_point> lastReport_;
};

}  // namespace quenlix
