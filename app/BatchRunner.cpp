#include "BatchRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QWidget>
#include <exception>
#include <memory>
#include <utility>

#include "WindowBatchReport.h"
#include "WindowInputLock.h"
#include "WindowSurface.h"
#include "WindowThreadHost.h"
#include "batch/Batch.h"

namespace quenlix {

namespace {

constexpr int kReportPollMs = 20;

// What the batch's thread hands back: the outcomes, or what the batch threw.
struct BatchResult {
    std::vector<EntryOutcome> outcomes;
    std::exception_ptr failure;

    std::vector<EntryOutcome> take() {
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(outcomes);
    }
};

std::unique_ptr<QThread> batchThread(const BatchRunner::BatchWork& work, BatchObserver& observer,
                                     const StopRequest& stop, BatchResult& result) {
    return std::unique_ptr<QThread>(QThread::create([&work, &observer, &stop, &result] {
        try {
            result.outcomes = work(observer, stop);
        } catch (...) {
            result.failure = std::current_exception();
        }
    }));
}

// The loop also ends when the application is asked to quit. The batch may then still be waiting
// for the window to take a report, so the window goes on taking them until the batch is done.
void takeReportsUntilFinished(QThread& worker) {
    while (!worker.wait(QDeadlineTimer(kReportPollMs))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kReportPollMs);
    }
}

// Starts the worker and returns when it is finished, the window's thread meanwhile in an event
// loop, where it takes the batch's reports and paints.
void runInEventLoop(QThread& worker) {
    QEventLoop untilDone;
    QObject::connect(&worker, &QThread::finished, &untilDone, &QEventLoop::quit);
    worker.start();
    untilDone.exec();
    takeReportsUntilFinished(worker);
}

}  // namespace

BatchRunner::BatchRunner(QWidget& window, WindowSurface& surface)
    : window_(window), surface_(surface) {}

std::vector<EntryOutcome> BatchRunner::run(BatchRequest request, QWidget* stopButton) {
    return run(
        [&request](BatchObserver& observer, const StopRequest& stop) {
            request.stop = &stop;
            return runBatch(request, observer);
        },
        stopButton);
}

std::vector<EntryOutcome> BatchRunner::run(const BatchWork& work, QWidget* stopButton) {
    WindowThreadHost host(window_, surface_);
    WindowBatchReport report(host);
    BatchResult result;
    StopRequest stop;
    const std::unique_ptr<QThread> worker = batchThread(work, report, stop, result);
    {
        const WindowInputLock inputLock(window_, stopButton, [this] { this->stop(); });
        running_ = true;
        stop_ = &stop;
        runInEventLoop(*worker);
        showLastReports();
        stop_ = nullptr;
        running_ = false;
    }
    return result.take();
}

void BatchRunner::stop() {
    if (stop_ != nullptr) {
        stop_->request();
    }
}

// The reports the batch posted last (its final status and progress) are shown before run()
// returns.
void BatchRunner::showLastReports() {
    QCoreApplication::sendPostedEvents(&window_, QEvent::MetaCall);
}

}  // namespace quenlix
