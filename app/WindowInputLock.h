#pragma once

#include <QObject>
#include <functional>

class QEvent;
class QWidget;

namespace quenlix {

// While it lives, what the user does to `window` (clicks, keys, the wheel, drops, the context
// menu, the shortcuts of its actions) is dropped before it reaches the window, which goes on
// painting. Windows of their own, such as the boxes a batch shows, take their input as usual.
// Two ways out are left open, both to `stop`: the clicks of `stopButton` (a control of the
// window, which takes them as usual) and the Escape key anywhere in the window (taken here).
class WindowInputLock : public QObject {
  public:
    explicit WindowInputLock(QWidget& window, QWidget* stopButton = nullptr,
                             std::function<void()> stop = {});
    ~WindowInputLock() override;

    bool eventFilter(QObject* receiver, QEvent* event) override;

  private:
    bool reachesStopButton(const QObject* receiver, const QEvent* event) const;

    QWidget& window_;
    QWidget* stopButton_;
    std::function<void()> stop_;
};

}  // namespace quenlix
