#include "WindowBatchReport.h"

#include "Batch.h"

namespace quenlix {

namespace {

constexpr const char* kStatusWorking = "Working...";
constexpr const char* kStatusReady = "Ready...";
constexpr const char* kMessageCaption = "Message";
// Where a notice goes: the window's top left corner, above the list.
constexpr int kNoticeX = 10;
constexpr int kNoticeY = 10;

}  // namespace

void WindowBatchReport::batchStarted(std::size_t /*entryCount*/) {
    surface_.setStatus(kStatusWorking);
}

void WindowBatchReport::entryStarted(std::size_t index, std::size_t entryCount) {
    surface_.setProgress(batchProgress(index, entryCount));
    surface_.repaintNow();
}

void WindowBatchReport::entryFailed(std::size_t /*index*/, const std::string& /*entry*/,
                                    Failure failure) {
    if (failure == Failure::WrongFormat) {
        surface_.showMessage(failureText(failure), kMessageCaption);
    } else if (isFloatingPointFault(failure)) {
        surface_.showError(faultMessage(failure));
    } else {
        surface_.drawNotice(kNoticeX, kNoticeY, "Fehler! " + failureText(failure) + "!");
    }
}

// A converted entry shows nothing of its own: its note comes with the summary.
void WindowBatchReport::entryConverted(std::size_t /*index*/, const std::string& /*entry*/,
                                       std::optional<EntryNote> /*note*/) {}

void WindowBatchReport::batchFinished(const std::vector<EntryOutcome>& outcomes) {
    surface_.setStatus(kStatusReady);
    surface_.showMessage(batchSummary(outcomes), kMessageCaption);
    surface_.setProgress(0);
}

}  // namespace quenlix
