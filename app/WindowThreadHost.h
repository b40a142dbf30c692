#pragma once

#include <functional>

#include "ConversionHost.h"

class QObject;

namespace quenlix {

// Lets a batch on a worker thread report to a host that lives on the window's thread: every call
// runs on the thread of `context`, one after the other, and returns only once it is done (a box,
// for instance, has been closed). So the batch sees the window exactly as if it ran on its thread.
class WindowThreadHost : public ConversionHost {
  public:
    WindowThreadHost(QObject& context, ConversionHost& target)
        : context_(context), target_(target) {}

    void setStatus(const std::string& text) override;
    void setProgress(int percent) override;
    void repaintNow() override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void drawNotice(int x, int y, const std::string& text) override;
    void showError(const std::string& message) override;

  private:
    void runOnWindowThread(const std::function<void()>& call);

    QObject& context_;
    ConversionHost& target_;
};

}  // namespace quenlix
