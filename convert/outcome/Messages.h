#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outcome/Outcome.h"

// The words of a batch's end and progress beside those of its failures (Failure.h): what the
// summary box, the progress bar and line, the notes and the error box say.

namespace quenlix {

// The note as the summary and the console give it after the entry.
std::string noteText(EntryNote note);

// "Convertierung beendet", followed by every failed entry with its reason, one per line, and
// every converted entry with a note. A batch that was stopped begins with stoppedText instead,
// and ends with the entries it left undone.
std::string batchSummary(const std::vector<EntryOutcome>& outcomes);

// What a batch that wrote nothing says instead (a series that could not be joined into one
// table): "Nichts geschrieben: " and the reason.
std::string refusalText(const std::string& reason);

// The summary of a batch that wrote nothing: refusalText, then every failed entry with its
// reason as batchSummary lists them.
std::string refusedBatchSummary(const std::string& reason,
                                const std::vector<EntryOutcome>& outcomes);

// "Abgebrochen: 37 von 200 konvertiert": how far a stopped batch came.
std::string stoppedText(std::size_t converted, std::size_t count);

// The end of a watch of a folder: "Überwachung beendet: 3 Dateien konvertiert" (with the reason
// in parentheses after "beendet" where the folder could no longer be watched), then, as in
// batchSummary, the files not converted with their reason, those converted with a note and the
// one a stop left under way, each file given once with the outcome of its last conversion; then
// the files that stayed short ("Unvollständig") and were not converted since.
std::string watchSummary(const std::vector<EntryOutcome>& lastOutcomes,
                         const std::vector<std::string>& incomplete,
                         const std::optional<std::string>& reason);

// The caption START takes while a batch runs, which stops it.
std::string stopCaption();

// The caption START takes while the window watches a folder, which ends the watch.
std::string watchStopCaption();

// (i + 1) / n x 100, rounded to the nearest integer with halves to even.
int batchProgress(std::size_t index, std::size_t count);

// The batch's progress within entry `index` of `count`, `done` of its `total` work done: the
// entries before it and that share of this one's, each entry an equal share of the bar, x 100,
// rounded as batchProgress (the share counted in 65536ths): done = total gives batchProgress,
// done = 0 the value of the entries before it; never less for more done.
int batchProgressWithin(std::size_t index, std::size_t count, std::uint64_t done,
                        std::uint64_t total);

// The console's progress line (without its carriage return): the entry and the count, the
// batch's percentage, the share of the current entry done where it told any, and the time left
// in whole seconds where it can be estimated.
std::string consoleProgress(std::size_t index, std::size_t count, int percent,
                            std::optional<int> entryPercent, std::optional<long> secondsLeft);

// The standard error box's text: the message, plus "." when its last character sorts after ".".
std::string errorBoxText(const std::string& message);

}  // namespace quenlix
