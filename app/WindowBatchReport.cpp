#include "WindowBatchReport.h"

#include "batch/Batch.h"
#include "outcome/Messages.h"

namespace quenlix {

namespace {

constexpr const char* kStatusWorking = "Working...";
constexpr const char* kStatusReady = "Ready...";
constexpr const char* kMessageCaption = "Message";
// Where a notice goes: the window's top left corner, above the list.
constexpr int kNoticeX = 10;
constexpr int kNoticeY = 10;

}  // namespace

void WindowBatchReport::batchStarted(std::size_t entryCount) {
    surface_.setStatus(kStatusWorking);
    shownProgress_.reset();
    refusal_.reset();
    count_ = entryCount;
}

// The bar is given a value only when it changes: a batch of 1000 files moves it 100 times, and
// each value given is a report to the window's thread that would change nothing there.
void WindowBatchReport::showProgress(int progress) {
    if (shownProgress_ != progress) {
        surface_.setProgress(progress);
        shownProgress_ = progress;
    }
}

void WindowBatchReport::entryStarted(std::size_t index, std::size_t entryCount) {
    count_ = entryCount;
    showProgress(batchProgressWithin(index, entryCount, 0, 1));
    surface_.repaintNow();
}

void WindowBatchReport::entryProgress(std::size_t index, std::uint64_t done, std::uint64_t total) {
    showProgress(batchProgressWithin(index, count_, done, total));
}

void WindowBatchReport::entryFailed(std::size_t index, const std::string& /*entry*/,
                                    Failure failure) {
    if (failure == Failure::WrongFormat) {
        surface_.showMessage(failureText(failure), kMessageCaption);
    } else if (isFloatingPointFault(failure)) {
        surface_.showError(faultMessage(failure));
    } else {
        surface_.drawNotice(kNoticeX, kNoticeY, "Fehler! " + failureText(failure) + "!");
    }
    // After the failure is shown: the notice follows the entry's repaint directly.
    showProgress(batchProgress(index, count_));
}

// A converted entry shows nothing of its own but the bar: its note comes with the summary.
void WindowBatchReport::entryConverted(std::size_t index, const std::string& /*entry*/,
                                       std::optional<EntryNote> /*note*/) {
    showProgress(batchProgress(index, count_));
}

void WindowBatchReport::batchRefused(const std::string& reason) {
    refusal_ = reason;
}

void WindowBatchReport::batchFinished(const std::vector<EntryOutcome>& outcomes) {
    surface_.setStatus(kStatusReady);
    surface_.showMessage(
        refusal_ ? refusedBatchSummary(*refusal_, outcomes) : batchSummary(outcomes),
        kMessageCaption);
    surface_.setProgress(0);
    shownProgress_ = 0;
}

}  // namespace quenlix
