/*
 * Carries a stop request from one thread to the work on another and counts that work for
 * spaced-out reports. The request is a flag that advance polls and turns into a thrown
 * WorkStopped, while StopWake reaches work that is blocked and cannot poll. The count done stays
 * at or below the planned total, which the subtraction in advance relies on.
 */
#include "platform/WorkProgress.h"

#include <limits>
#include <utility>

namespace quenlix {

void StopRequest::request() {
    // Set before locking: a StopWake being built meanwhile either sees the flag or has its wake
    // called here, possibly both.
    requested_.store(true, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(wakeMutex_);
    if (wake_) {
        wake_();
    }
}

StopWake::StopWake(const StopRequest* stop, std::function<void()> wake) : stop_(stop) {
    if (stop_ == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> lock(stop_->wakeMutex_);
    stop_->wake_ = std::move(wake);
    // A request made before the wake was set found none to call.
    if (stop_->requested()) {
        stop_->wake_();
    }
}

StopWake::~StopWake() {
    if (stop_ != nullptr) {
        const std::lock_guard<std::mutex> lock(stop_->wakeMutex_);
        stop_->wake_ = nullptr;
    }
}

void stopIfRequested(const StopRequest* stop) {
    if (stop != nullptr && stop->requested()) {
        throw WorkStopped{};
    }
}

void WorkProgress::plan(std::uint64_t bytes) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    total_ = bytes > most - total_ ? most : total_ + bytes;
}

void WorkProgress::advance(std::uint64_t bytes) {
    done_ = bytes > total_ - done_ ? total_ : done_ + bytes;
    stopIfRequested(stop_);
    if (done_ == reported_ || !report_) {
        return;
    }
    const Clock::time_point now = now_();
    if (!lastReport_ || now - *lastReport_ >= kReportInterval) {
        lastReport_ = now;
        report();
    }
}

void WorkProgress::finish() {
    done_ = total_;
    if (total_ != 0 && reported_ != total_ && report_) {
        report();
    }
}

void WorkProgress::report() {
    reported_ = done_;
    report_(done_, total_);
}

}  // namespace quenlix
