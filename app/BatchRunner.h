#pragma once

#include <functional>
#include <vector>

#include "batch/BatchEvents.h"
#include "platform/WorkProgress.h"

class QWidget;

namespace quenlix {

struct BatchRequest;
class WindowSurface;

// Runs the window's batches, and its watch of a folder. A batch runs on a thread of its own and
// shows itself on `surface` through the window's thread, which meanwhile waits in an event loop:
// the window paints (after it was covered, minimised or restored, at any time) but takes no input.
// run() returns when the batch is done, as if it had run on the window's thread.
class BatchRunner {
  public:
    // Work run as a batch is: on the worker thread, shown on `surface` (the window's, through its
    // thread), ending at its safe points once `stop` is requested.
    using Work = std::function<void(WindowSurface& surface, const StopRequest& stop)>;

    // `window` is the one whose input is locked and on whose thread `surface` is called.
    BatchRunner(QWidget& window, WindowSurface& surface);

    // From the start of run() until it returns.
    bool running() const { return running_; }

    // Runs one batch, not while another runs; throws what the batch threw. Meanwhile the
    // window takes no input but the clicks of `stopButton` (the window's control that calls
    // stop()) and the Escape key, which stops the batch.
    std::vector<EntryOutcome> run(BatchRequest request, QWidget* stopButton = nullptr);

    // Work that runs as a batch does (a series joined into one table): told to the observer
    // as a batch tells it, stopping at its safe points once `stop` is requested.
    using BatchWork =
        std::function<std::vector<EntryOutcome>(BatchObserver& observer, const StopRequest& stop)>;
    // Runs the work as run() runs a batch.
    std::vector<EntryOutcome> run(const BatchWork& work, QWidget* stopButton = nullptr);

    // What the application asked to quit does to the work under way: a batch goes on to its end
    // (run()), work without one (a watch) is stopped. Either way runWork returns once it ended.
    enum class OnQuit { Finish, Stop };

    // Runs `work` as run() runs a batch (the window locked but for `stopButton` and Escape, which
    // call stop()); throws what it threw.
    void runWork(const Work& work, QWidget* stopButton, OnQuit onQuit);

    // Asks the running batch or work to stop at its next safe point (see BatchRequest::stop);
    // nothing when none runs.
    void stop();

  private:
    void showLastReports();

    QWidget& window_;
    WindowSurface& surface_;
    bool running_ = false;
    StopRequest* stop_ = nullptr;  // the running work's
};

}  // namespace quenlix
