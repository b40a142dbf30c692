/*
 * Builds the German texts and the percentages that a batch or a watch shows, from outcomes and
 * counts passed in, keeping no state. The batch and watch summaries sort the outcomes first and
 * then set a headline before the resulting lists; the summary of a refused batch walks the
 * outcomes itself and lists failures alone. Both progress functions share one integer rounding, so
 * they agree where an entry ends.
 */
#include "outcome/Messages.h"

namespace quenlix {

namespace {

constexpr const char* kFinished = "Convertierung beendet";

// Rounds numerator / denominator to the nearest integer, halves to even; exact, in integers, so
// that a half is recognised as a half.
int roundHalfToEven(std::uint64_t numerator, std::uint64_t denominator) {
    // The denominator must not be 0, which the callers rule out. 100 / 8 leaves 12 and a remainder
    // of 4, exactly a half, and stays at the even 12; 300 / 8 is 37 and a half and goes up to 38.
    std::uint64_t quotient = numerator / denominator;
    const std::uint64_t twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

constexpr std::uint64_t kShareSteps = 65536;

// `done` of `total` in kShareSteps steps, rounded down: the whole only when all is done.
std::uint64_t shareSteps(std::uint64_t done, std::uint64_t total) {
    // An entry with no measurable work counts as done, which also avoids dividing by zero.
    if (total == 0 || done >= total) {
        return kShareSteps;
    }
    // Dividing before scaling keeps a very large `done` from overflowing 64 bits, as done *
    // kShareSteps could.
    const long double share = static_cast<long double>(done) / static_cast<long double>(total);
    const auto steps = static_cast<std::uint64_t>(share * kShareSteps);
    // The quotient can round up to 1 when done is just short of a huge total; the cap keeps
    // unfinished work below the whole.
    return steps < kShareSteps ? steps : kShareSteps - 1;
}

std::string entryList(const std::string& heading, const std::vector<std::string>& lines) {
    // The blank line sets the list off from the text before it; no newline follows the last entry,
    // so lists can be appended to one another.
    std::string text = "\n\n" + heading;
    for (const std::string& line : lines) {
        text += "\n" + line;
    }
    return text;
}

// The outcomes sorted into the summary's lists: failed, noted and undone entries, and how many
// were converted.
struct SortedOutcomes {
    std::vector<std::string> failed;
    std::vector<std::string> noted;
    std::vector<std::string> undone;
    std::size_t converted = 0;
};

// Failure is tested before undone, so each outcome lands in exactly one of failed, undone or
// converted, in its original order. A noted entry is counted as converted too: of five outcomes
// with one failed and one undone, converted is 3 even if one of those has a note.
SortedOutcomes sortOutcomes(const std::vector<EntryOutcome>& outcomes) {
    SortedOutcomes sorted;
    for (const EntryOutcome& outcome : outcomes) {
        if (outcome.failure) {
            sorted.failed.push_back(outcome.entry + ": " + failureText(*outcome.failure));
        } else if (outcome.undone) {
            sorted.undone.push_back(outcome.entry);
        } else {
            ++sorted.converted;
            if (outcome.note) {
                sorted.noted.push_back(outcome.entry + " (" + noteText(*outcome.note) + ")");
            }
        }
    }
    return sorted;
}

// The lists of the entries failed, converted with a note and left undone, each under its heading
// with its share of `count`; nothing for an empty one.
std::string outcomeLists(const SortedOutcomes& sorted, std::size_t count) {
    // Closes the parenthesis that each heading opens: two failures of five give "Nicht konvertiert
    // (2 von 5):".
    const std::string ofAll = " von " + std::to_string(count) + "):";
    std::string text;
    // All of them: the window shows as many as fit on the screen and the rest on demand.
    if (!sorted.failed.empty()) {
        text += entryList("Nicht konvertiert (" + std::to_string(sorted.failed.size()) + ofAll,
                          sorted.failed);
    }
    if (!sorted.noted.empty()) {
        text += entryList("Konvertiert mit Hinweis (" + std::to_string(sorted.noted.size()) + ofAll,
                          sorted.noted);
    }
    if (!sorted.undone.empty()) {
        text += entryList("Nicht mehr konvertiert (" + std::to_string(sorted.undone.size()) + ofAll,
                          sorted.undone);
    }
    return text;
}

}  // namespace

std::string noteText(EntryNote note) {
    switch (note) {
        case EntryNote::XInPixels:
            break;
    }
    return "keine Wellenlängenkalibrierung: x in Pixeln";
}

std::string batchSummary(const std::vector<EntryOutcome>& outcomes) {
    const SortedOutcomes sorted = sortOutcomes(outcomes);
    // Undone entries are the only sign of a stop here, so a batch whose entries all finished reads
    // as finished.
    const std::string text =
        sorted.undone.empty() ? kFinished : stoppedText(sorted.converted, outcomes.size());
    return text + outcomeLists(sorted, outcomes.size());
}

std::string watchSummary(const std::vector<EntryOutcome>& lastOutcomes,
                         const std::vector<std::string>& incomplete,
                         const std::optional<std::string>& reason) {
    const SortedOutcomes sorted = sortOutcomes(lastOutcomes);
    std::string text = "Überwachung beendet";
    if (reason) {
        text += " (" + *reason + ")";
    }
    // Only exactly one file takes the singular; none gives "0 Dateien".
    text += ": " + std::to_string(sorted.converted) +
            (sorted.converted == 1 ? " Datei" : " Dateien") + " konvertiert";
    text += outcomeLists(sorted, lastOutcomes.size());
    // These files are counted apart from lastOutcomes, so their heading carries no "von" total.
    if (!incomplete.empty()) {
        text += entryList("Unvollständig (" + std::to_string(incomplete.size()) + "):", incomplete);
    }
    return text;
}

std::string refusalText(const std::string& reason) {
    return "Nichts geschrieben: " + reason;
}

std::string refusedBatchSummary(const std::string& reason,
                                const std::vector<EntryOutcome>& outcomes) {
    // Collects failures only: entries that converted, with or without a note, and those left
    // undone are not listed, but they still count in the total after "von".
    std::vector<std::string> failed;
    for (const EntryOutcome& outcome : outcomes) {
        if (outcome.failure) {
            failed.push_back(outcome.entry + ": " + failureText(*outcome.failure));
        }
    }
    std::string text = refusalText(reason);
    if (!failed.empty()) {
        text += entryList("Nicht konvertiert (" + std::to_string(failed.size()) + " von " +
                              std::to_string(outcomes.size()) + "):",
                          failed);
    }
    return text;
}

std::string stoppedText(std::size_t converted, std::size_t count) {
    return "Abgebrochen: " + std::to_string(converted) + " von " + std::to_string(count) +
           " konvertiert";
}

std::string stopCaption() {
    return "Abbrechen";
}

std::string watchStopCaption() {
    return "Überwachung beenden";
}

int batchProgress(std::size_t index, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    // The index counts from 0 and its entry is taken as finished: of three entries the first gives
    // 33, the second 67 and the last 100.
    return roundHalfToEven(std::uint64_t{index + 1} * 100, count);
}

int batchProgressWithin(std::size_t index, std::size_t count, std::uint64_t done,
                        std::uint64_t total) {
    if (count == 0) {
        return 0;
    }
    // Position along the bar in steps, with kShareSteps for each entry. Halfway through the second
    // of four entries it is 65536 + 32768 = 98304 of 262144, or 37.5 %, which rounds to the even
    // 38.
    const std::uint64_t steps = std::uint64_t{index} * kShareSteps + shareSteps(done, total);
    return roundHalfToEven(steps * 100, std::uint64_t{count} * kShareSteps);
}

std::string consoleProgress(std::size_t index, std::size_t count, int percent,
                            std::optional<int> entryPercent, std::optional<long> secondsLeft) {
    std::string line = std::to_string(index + 1) + "/" + std::to_string(count) + " (" +
                       std::to_string(percent) + "%)";
    if (entryPercent) {
        line += ", Datei " + std::to_string(*entryPercent) + "%";
    }
    if (secondsLeft) {
        // Minutes are not split into hours: 125 seconds give "2 min 5 s", 3700 give "61 min 40 s".
        const long minutes = *secondsLeft / 60;
        const long seconds = *secondsLeft % 60;
        line += ", noch ";
        line += minutes > 0 ? std::to_string(minutes) + " min " + std::to_string(seconds) + " s"
                            : std::to_string(seconds) + " s";
    }
    return line;
}

std::string errorBoxText(const std::string& message) {
    // Compared as unsigned, since the bytes of a UTF-8 umlaut would be negative where char is
    // signed and would miss their period. A closing ")" sorts before "." and is left alone.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace quenlix
