#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "outcome/Outcome.h"

// The words of a batch's end and progress beside those of its failures (Failure.h): what the
// summary box, the progress bar and line, the notes and the error box say.

namespace quenlix {

// The note as the summary and the console give it after the entry.
std::string noteText(EntryNote note);

// "Convertierung beendet", followed by every failed entry with its reason, one per line, and
// every converted entry with a note.
std::string batchSummary(const std::vector<EntryOutcome>& outcomes);

// (i + 1) / n x 100, rounded to the nearest integer with halves to even.
int batchProgress(std::size_t index, std::size_t count);

// The standard error box's text: the message, plus "." when its last character sorts after ".".
std::string errorBoxText(const std::string& message);

}  // namespace quenlix
