/*
 * Decides from looks at files and the passing time what the watch has to do, and queues it as
 * steps until takeSteps collects them. A short file sits in waiting_ until it is completed or
 * gone; a complete one has its stamp noted in converted_, against which later looks are compared.
 */
#include "watch/WatchSchedule.h"

#include <utility>

namespace quenlix {

namespace {

bool endsWithSpe(const std::string& name) {
    constexpr std::size_t kLength = 4;
    // The name needs something before the extension: "a.spe" passes, ".spe" alone does not.
    if (name.size() <= kLength) {
        return false;
    }
    std::string extension = name.substr(name.size() - kLength);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".spe";
}

}  // namespace

bool watchedName(const std::string& name) {
    return !name.empty() && name[0] != '.' && endsWithSpe(name);
}

bool tableOutOfDate(std::filesystem::file_time_type input,
                    std::optional<std::filesystem::file_time_type> table) {
    // Equal times count as up to date.
    return !table || *table < input;
}

void WatchSchedule::written(const std::string& name, const FileLook& look,
                            WatchClock::time_point now) {
    switch (look.state) {
        case FileLook::State::Missing:
            gone(name);
            return;
        case FileLook::State::Short: {
            // Measured from the last write: a slow acquisition that closes between pieces keeps
            // its file short for longer than that in all.
            Waiting& waiting = waiting_[name];
            // Short writes at 0 s and 20 s with 30 s allowed make the report due at 50 s.
            // `reported` is left as it is, so a further short write brings no second report.
            waiting.deadline = now + incompleteAfter_;
            return;
        }
        case FileLook::State::Complete:
            break;
    }
    waiting_.erase(name);
    const auto last = converted_.find(name);
    if (last != converted_.end() && platform::sameBytes(last->second, look.stamp)) {
        return;
    }
    // Noted when the step is decided, whatever comes of the conversion: the same stamp is not
    // tried again unless the file goes in between.
    converted_[name] = look.stamp;
    steps_.push_back({WatchStepKind::Convert, name});
}

void WatchSchedule::gone(const std::string& name) {
    waiting_.erase(name);
    converted_.erase(name);
}

void WatchSchedule::timePassed(WatchClock::time_point now) {
    for (auto& [name, waiting] : waiting_) {
        if (!waiting.reported && waiting.deadline <= now) {
            // The entry stays, marked, so that nextDeadline passes over it; its past deadline
            // would otherwise keep the caller from waiting.
            waiting.reported = true;
            steps_.push_back({WatchStepKind::ReportIncomplete, name});
        }
    }
}

std::optional<WatchClock::time_point> WatchSchedule::nextDeadline() const {
    std::optional<WatchClock::time_point> next;
    for (const auto& [name, waiting] : waiting_) {
        if (!waiting.reported && (!next || waiting.deadline < *next)) {
            next = waiting.deadline;
        }
    }
    return next;
}

std::vector<WatchStep> WatchSchedule::takeSteps() {
    return std::exchange(steps_, {});
}

}  // namespace quenlix
