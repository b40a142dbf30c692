/*
 * Carries calls to a surface on another thread in one of two ways: queued, where the caller goes
 * on at once, or blocking, where it waits until the call has run. Both pass through the event
 * queue of the context's thread, which keeps them in order. The repaint state is shared by the
 * host, the queued calls and the timer, so it outlives the host if need be; the surface itself is
 * held only by reference.
 */
#include "WindowThreadHost.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <utility>

namespace quenlix {

// What the window's thread keeps between the batch's reports.
struct WindowThreadHost::WindowSide {
    WindowSide(QObject& context, WindowSurface& target, std::chrono::milliseconds interval)
        : context(context), target(target), repaintInterval(interval) {}

    // Set by the batch's thread when it posts a repaint, cleared by the window's as it takes it.
    std::atomic<bool> repaintPosted{false};

    // The window's thread alone.
    QObject& context;
    WindowSurface& target;
    const std::chrono::milliseconds repaintInterval;
    QElapsedTimer sinceRepaint;
    bool repaintDue = false;
    // Keeps it to one pending timer. A repaint done early does not cancel the timer, which then
    // finds nothing due.
    bool timerArmed = false;

    void repaintRequested(const std::shared_ptr<WindowSide>& self) {
        // Cleared before painting, so that a request made during the repaint posts a new call
        // instead of being lost.
        repaintPosted = false;
        // Before the first repaint the clock is invalid, and the request counts as having waited
        // the full interval. With 40 ms, a request 15 ms after a repaint is put off by 25 ms.
        const auto waited = sinceRepaint.isValid()
                                ? std::chrono::milliseconds(sinceRepaint.elapsed())
                                : repaintInterval;
        if (waited >= repaintInterval) {
            repaint();
            return;
        }
        repaintDue = true;
        if (!timerArmed) {
            timerArmed = true;
            QTimer::singleShot(repaintInterval - waited, &context, [self] {
                self->timerArmed = false;
                self->repaintIfDue();
            });
        }
    }

    void repaint() {
        repaintDue = false;
        target.repaintNow();
        sinceRepaint.start();
    }

    void repaintIfDue() {
        if (repaintDue) {
            repaint();
        }
    }
};

WindowThreadHost::WindowThreadHost(QObject& context, WindowSurface& target,
                                   std::chrono::milliseconds repaintInterval)
    : context_(context), window_(std::make_shared<WindowSide>(context, target, repaintInterval)) {}

WindowThreadHost::~WindowThreadHost() = default;

bool WindowThreadHost::onWindowThread() const {
    return QThread::currentThread() == context_.thread();
}

void WindowThreadHost::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

void WindowThreadHost::runAndWait(const std::function<void()>& call) {
    const std::shared_ptr<WindowSide> window = window_;
    if (onWindowThread()) {
        window->repaintIfDue();
        call();
        return;
    }
    // Capturing by reference works because the caller's frame waits here until the lambda has run.
    // A blocking call from the window's own thread would deadlock, hence the direct path above.
    QMetaObject::invokeMethod(
        &context_,
        [&call, &window] {
            window->repaintIfDue();
            call();
        },
        Qt::BlockingQueuedConnection);
}

void WindowThreadHost::setStatus(const std::string& text) {
    if (onWindowThread()) {
        window_->target.setStatus(text);
        return;
    }
    post([window = window_, text] { window->target.setStatus(text); });
}

void WindowThreadHost::setProgress(int percent) {
    if (onWindowThread()) {
        window_->target.setProgress(percent);
        return;
    }
    post([window = window_, percent] { window->target.setProgress(percent); });
}

void WindowThreadHost::appendEntry(const std::string& path) {
    if (onWindowThread()) {
        window_->target.appendEntry(path);
        return;
    }
    post([window = window_, path] { window->target.appendEntry(path); });
}

void WindowThreadHost::repaintNow() {
    if (onWindowThread()) {
        window_->repaint();
        return;
    }
    // exchange returns the old value, so only the request that finds the flag clear posts: three
    // requests before the window's thread takes the first make one call.
    if (!window_->repaintPosted.exchange(true)) {
        post([window = window_] { window->repaintRequested(window); });
    }
}

void WindowThreadHost::showMessage(const std::string& text, const std::string& caption) {
    runAndWait([&] { window_->target.showMessage(text, caption); });
}

void WindowThreadHost::drawNotice(int x, int y, const std::string& text) {
    runAndWait([&] { window_->target.drawNotice(x, y, text); });
}

void WindowThreadHost::showError(const std::string& message) {
    runAndWait([&] { window_->target.showError(message); });
}

}  // namespace quenlix
