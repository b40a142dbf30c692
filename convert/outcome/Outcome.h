#pragma once

#include <optional>
#include <string>
#include <utility>

#include "outcome/Failure.h"

namespace quenlix {

// What the user should know of a converted entry's table.
enum class EntryNote {
    XInPixels,  // wavelengths asked for, but the file has no wavelength calibration
};

struct EntryOutcome {
    EntryOutcome() = default;
    EntryOutcome(std::string entry, std::optional<Failure> failure,
                 std::optional<EntryNote> note = std::nullopt)
        : entry(std::move(entry)), failure(failure), note(note) {}

    // An entry a stopped batch left undone: stopped under way (it left no table) or not begun.
    static EntryOutcome leftUndone(std::string entry) {
        EntryOutcome outcome(std::move(entry), std::nullopt);
        outcome.undone = true;
        return outcome;
    }

    std::string entry;
    std::optional<Failure> failure;  // none when converted or left undone
    std::optional<EntryNote> note;   // only with a converted entry
    bool undone = false;

    bool converted() const { return !failure && !undone; }
};

}  // namespace quenlix
