#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quenlix {

// Work on the items after the current one, done ahead by a helper thread: `prepare(i)` runs for
// every item in order, at most `window` items ahead of the one taken last, and take(i) hands its
// result over (waiting for it when the helper is not there yet). Items are taken in order, each
// once. An exception from prepare() is kept and rethrown by take() of that item.
template <typename Result>
class Lookahead {
  public:
    using Prepare = std::function<Result(std::size_t)>;

    Lookahead(std::size_t count, std::size_t window, Prepare prepare)
        : count_(count),
          window_(window),
          prepare_(std::move(prepare)),
          helper_([this] { run(); }) {}

    ~Lookahead() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        helper_.join();
    }

    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    // The result of item `index`, the next one in order.
    Result take(std::size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return prepared_ > index; });
        Slot slot = std::move(ready_.front());
        ready_.pop_front();
        taken_ = index + 1;
        lock.unlock();
        changed_.notify_all();
        if (slot.failure) {
            std::rethrow_exception(slot.failure);
        }
        return std::move(*slot.result);
    }

  private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    void run() {
        for (std::size_t index = 0; index < count_; ++index) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopped_ || index < taken_ + window_; });
                if (stopped_) {
                    return;
                }
            }
            Slot slot;
            try {
                slot.result.emplace(prepare_(index));
            } catch (...) {
                slot.failure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                ready_.push_back(std::move(slot));
                prepared_ = index + 1;
            }
            changed_.notify_all();
        }
    }

    const std::size_t count_;
    const std::size_t window_;
    const Prepare prepare_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> ready_;  // prepared and not yet taken, in order
    std::size_t prepared_ = 0;
    std::size_t taken_ = 0;
    bool stopped_ = false;
    std::thread helper_;  // last: it starts once everything above is in place
};

}  // namespace quenlix
