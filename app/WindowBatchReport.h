#pragma once

#include <optional>
#include <string>

#include "WindowSurface.h"
#include "batch/BatchEvents.h"

namespace quenlix {

// Shows a batch on the window: "Working..." in the status line while it runs, a repaint before
// each entry, each failure as it happens (the wrong format in a message box, a floating-point
// fault in the error box, a file that could not be opened, read or written in a notice on the
// window that names the reason), and at the end "Ready...", the summary box and the progress bar
// back at 0.
//
// The bar gives each entry an equal share and moves through an entry as far as its work is done
// (batchProgressWithin): it stands at the entries done before an entry when it starts, moves
// with its progress, and reaches its end when the entry is converted or failed. Equal shares
// rather than shares by size: the sizes are not known before each entry's turn (stating every
// file first would hold up the start of a long list on a network drive), and a batch of files of
// one size, the usual one, moves evenly either way; a large file among small ones still moves
// the bar while it is converted.
class WindowBatchReport : public BatchObserver {
  public:
    explicit WindowBatchReport(WindowSurface& surface) : surface_(surface) {}

    void batchStarted(std::size_t entryCount) override;
    void entryStarted(std::size_t index, std::size_t entryCount) override;
    void entryProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override;
    void entryFailed(std::size_t index, const std::string& entry, Failure failure) override;
    void entryConverted(std::size_t index, const std::string& entry,
                        std::optional<EntryNote> note) override;
    void batchRefused(const std::string& reason) override;
    void batchFinished(const std::vector<EntryOutcome>& outcomes) override;

  private:
    void showProgress(int progress);

    WindowSurface& surface_;
    std::size_t count_ = 0;
    std::optional<int> shownProgress_;    // the bar's value as this batch last gave it
    std::optional<std::string> refusal_;  // why this batch wrote nothing, where it said so
};

}  // namespace quenlix
