#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outcome/Failure.h"
#include "outcome/Outcome.h"

namespace quenlix {

// What a batch tells whoever runs it (the window, the console, a test), as it happens, on the
// batch's thread and in entry order. The core says what happened; how it is shown is the
// observer's business.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;

    virtual void batchStarted(std::size_t entryCount) = 0;
    // Before anything of entry `index` (counted from 0) of `entryCount` is done in its turn.
    virtual void entryStarted(std::size_t index, std::size_t entryCount) = 0;
    // How far entry `index` has come: `done` of its `total` sample bytes (those of its tables,
    // and of a walk into a scratch where it takes one), 0 < done <= total, never less than told
    // before. Told when the count changes, at most once per WorkProgress::kReportInterval, and
    // with the total once the entry's tables are written; an entry converted ahead of its turn
    // or failing before its tables tells nothing.
    virtual void entryProgress(std::size_t /*index*/, std::uint64_t /*done*/,
                               std::uint64_t /*total*/) {}
    // The entry left no table behind; `failure` says why.
    virtual void entryFailed(std::size_t index, const std::string& entry, Failure failure) = 0;
    // Every table of the entry is in place; `note` says what the user should know of them.
    virtual void entryConverted(std::size_t index, const std::string& entry,
                                std::optional<EntryNote> note) = 0;
    // What the entries made was not written, and `reason` says why: a series joined into one
    // table that cannot be (its files' x columns differ, say). Told before batchFinished.
    virtual void batchRefused(const std::string& /*reason*/) {}
    // After the last entry, or after a stop: one outcome per entry, in order (those a stop left
    // undone marked so, the entry under way among them). Not told when an exception ends the
    // batch.
    virtual void batchFinished(const std::vector<EntryOutcome>& outcomes) = 0;
};

}  // namespace quenlix
