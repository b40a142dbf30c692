#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// How long work under way is stopped and followed: a request to stop, set from any thread and
// looked at by the work at its safe points, and the count of the work done that the work reports
// as it goes.
namespace quenlix {

// A request to stop a batch or a watch: set once from any thread (the window's, say), looked at
// by the work's threads at their safe points. Work that waits for something other than its own
// progress (a watch for a folder's events) is woken through a StopWake.
class StopRequest {
  public:
    // Sets the request, then calls the wake of a StopWake that lives, on this thread.
    void request();
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

  private:
    friend class StopWake;

    std::atomic<bool> requested_{false};
    // The work registers its wake on the request it was given to look at; the mutex keeps the
    // wake alive while request() calls it.
    mutable std::mutex wakeMutex_;
    mutable std::function<void()> wake_;
};

// While it lives, a request of `stop` calls `wake` (on the requesting thread, after the request
// is set), and so does its construction where the request was made before: work that waits
// without end for something else (a watch for a folder's events) is woken by a stop whenever it
// comes, and then looks at StopRequest::requested. `wake` must be callable from any thread and
// outlive this. One at a time per request; nothing without a request (`stop` null).
class StopWake {
  public:
    StopWake(const StopRequest* stop, std::function<void()> wake);
    ~StopWake();
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

  private:
    const StopRequest* stop_;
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
