#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/FolderEvents.h"

namespace quenlix::platform {

namespace {

// IN_CLOSE_WRITE only: a file opened to write and closed again, not each write, so that a file
// is looked at when a writer is done with it, not while its samples are still coming.
constexpr std::uint32_t kWatchedChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Appends what one inotify record says, if anything of interest.
void appendEvent(const inotify_event& record, std::vector<FolderEvent>& events) {
    if ((record.mask & IN_Q_OVERFLOW) != 0) {
        events.push_back({FolderChange::Lost, {}});
        return;
    }
    if ((record.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) {
        events.push_back({FolderChange::FolderGone, {}});
        return;
    }
    if ((record.mask & IN_ISDIR) != 0 || record.len == 0) {
        return;
    }
    const std::string name(record.name);
    if ((record.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
        events.push_back({FolderChange::Written, name});
    } else if ((record.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        events.push_back({FolderChange::Gone, name});
    }
}

}  // namespace

struct FolderEvents::State {
    int descriptor = -1;
    int wakeup = -1;  // an eventfd polled beside the inotify descriptor, written by wake()

    ~State() {
        for (const int open : {descriptor, wakeup}) {
            if (open >= 0) {
                ::close(open);
            }
        }
    }

    // Takes the wakes made so far: the counter goes back to 0.
    void takeWakes() const {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t got = read(wakeup, &wakes, sizeof wakes);
    }
};

FolderEvents::FolderEvents(const std::string& folder) : state_(std::make_unique<State>()) {
    state_->descriptor = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (state_->descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "inotify");
    }
    if (inotify_add_watch(state_->descriptor, folder.c_str(), kWatchedChanges) < 0) {
        throw std::system_error(errno, std::generic_category(), folder);
    }
    state_->wakeup = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeup < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

FolderEvents::~FolderEvents() = default;

void FolderEvents::wake() {
    const std::uint64_t one = 1;
    // Fails only where the counter is about to overflow, which wakes the wait as well.
    [[maybe_unused]] const ssize_t written = write(state_->wakeup, &one, sizeof one);
}

std::vector<FolderEvent> FolderEvents::next(std::optional<std::chrono::milliseconds> timeout) {
    pollfd ready[] = {{state_->descriptor, POLLIN, 0}, {state_->wakeup, POLLIN, 0}};
    const int wait = timeout ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                   std::max<std::chrono::milliseconds::rep>(timeout->count(), 0),
                                   std::numeric_limits<int>::max()))
                             : -1;
    std::vector<FolderEvent> events;
    if (poll(ready, 2, wait) <= 0) {
        return events;
    }
    if ((ready[1].revents & POLLIN) != 0) {
        state_->takeWakes();
    }
    if ((ready[0].revents & POLLIN) == 0) {
        return events;
    }
    // Records are aligned for inotify_event and never split across reads.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(state_->descriptor, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EAGAIN: nothing more queued now
        }
        for (ssize_t at = 0; at < got;) {
            const auto* record = reinterpret_cast<const inotify_event*>(buffer + at);
            appendEvent(*record, events);
            at += static_cast<ssize_t>(sizeof(inotify_event) + record->len);
        }
    }
    return events;
}

}  // namespace quenlix::platform
