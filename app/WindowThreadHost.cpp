#include "WindowThreadHost.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace quenlix {

void WindowThreadHost::runOnWindowThread(const std::function<void()>& call) {
    if (QThread::currentThread() == context_.thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(&context_, call, Qt::BlockingQueuedConnection);
}

void WindowThreadHost::setStatus(const std::string& text) {
    runOnWindowThread([&] { target_.setStatus(text); });
}

void WindowThreadHost::setProgress(int percent) {
    runOnWindowThread([&] { target_.setProgress(percent); });
}

void WindowThreadHost::repaintNow() {
    runOnWindowThread([&] { target_.repaintNow(); });
}

void WindowThreadHost::showMessage(const std::string& text, const std::string& caption) {
    runOnWindowThread([&] { target_.showMessage(text, caption); });
}

void WindowThreadHost::drawNotice(int x, int y, const std::string& text) {
    runOnWindowThread([&] { target_.drawNotice(x, y, text); });
}

void WindowThreadHost::showError(const std::string& message) {
    runOnWindowThread([&] { target_.showError(message); });
}

}  // namespace quenlix
