#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "WindowSurface.h"

class QObject;

namespace quenlix {

// Lets a batch on a worker thread show itself on a surface that lives on the window's thread
// (`target`, the window): every call runs on the thread of `context`, in the order the batch
// made it.
//
// The batch waits only where the user must see or answer something before it goes on: a box
// (showMessage, showError) and a notice return once they are shown. Status, progress, repaint and
// a list entry are posted and the batch goes on at once: a batch of 1000 small files made 3000
// round trips to the window's thread, each repainting the whole window, and took 23 times as long
// as the same batch in the console. The window takes every status and progress value in order (the
// bar and the label paint when the window next paints) and coalesces the repaints: at most one per
// `repaintInterval`, the one asked for meanwhile done when the interval
// is up, so the window is repainted at least that often while the batch asks for it and once
// after its last request. A box or notice first does a repaint that is still due, so a notice is
// never wiped by a repaint the batch asked for before it.
//
// Calls made on the window's thread itself run at once. The posted reports keep what they need
// alive on their own, so this may be destroyed before the last of them has run.
class WindowThreadHost : public WindowSurface {
  public:
    static constexpr std::chrono::milliseconds kRepaintInterval{40};

    WindowThreadHost(QObject& context, WindowSurface& target,
                     std::chrono::milliseconds repaintInterval = kRepaintInterval);
    ~WindowThreadHost() override;

    void setStatus(const std::string& text) override;
    void setProgress(int percent) override;
    void repaintNow() override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void drawNotice(int x, int y, const std::string& text) override;
    void showError(const std::string& message) override;
    void appendEntry(const std::string& path) override;

  private:
    struct WindowSide;

    void post(std::function<void()> call);
    void runAndWait(const std::function<void()>& call);
    bool onWindowThread() const;

    QObject& context_;
    std::shared_ptr<WindowSide> window_;
};

}  // namespace quenlix
