#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace quenlix {

// While it lives, what the user does to `window` (clicks, keys, the wheel, drops, the context
// menu, the shortcuts of its actions) is dropped before it reaches the window, which goes on
// painting. Windows of their own, such as the boxes a batch shows, take their input as usual.
class WindowInputLock : public QObject {
  public:
    explicit WindowInputLock(QWidget& window);
    ~WindowInputLock() override;

    bool eventFilter(QObject* receiver, QEvent* event) override;

  private:
    QWidget& window_;
};

}  // namespace quenlix
