#include "BatchRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QWidget>
#include <exception>
#include <functional>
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

// The worker: runs the work and keeps what it threw for the window's thread.
std::unique_ptr<QThread> workThread(const BatchRunner::Work& work, WindowSurface& surface,
                                    const StopRequest& stop, std::exception_ptr& failure) {
    return std::unique_ptr<QThread>(QThread::create([&work, &surface, &stop, &failure] {
        try {
            work(surface, stop);
        } catch (...) {
            failure = std::current_exception();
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
// loop, where it takes the batch's reports and paints. `loopEnded` runs when the loop ends
// before the worker (the application asked to quit).
void runInEventLoop(QThread& worker, const std::function<void()>& loopEnded) {
    QEventLoop untilDone;
    bool finished = false;
    QObject::connect(&worker, &QThread::finished, &untilDone, [&untilDone, &finished] {
        finished = true;
        untilDone.quit();
    });
    worker.start();
    untilDone.exec();
    if (!finished) {
        loopEnded();
    }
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
    std::vector<EntryOutcome> outcomes;
    runWork(
        [&work, &outcomes](WindowSurface& surface, const StopRequest& stop) {
            WindowBatchReport report(surface);
            outcomes = work(report, stop);
        },
        stopButton, OnQuit::Finish);
    return outcomes;
}

void BatchRunner::runWork(const Work& work, QWidget* stopButton, OnQuit onQuit) {
    WindowThreadHost host(window_, surface_);
    std::exception_ptr failure;
    StopRequest stop;
    const std::unique_ptr<QThread> worker = workThread(work, host, stop, failure);
    {
        const WindowInputLock inputLock(window_, stopButton, [this] { this->stop(); });
        running_ = true;
        stop_ = &stop;
        runInEventLoop(*worker, [this, onQuit] {
            if (onQuit == OnQuit::Stop) {
                this->stop();
            }
        });
        showLastReports();
        stop_ = nullptr;
        running_ = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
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
