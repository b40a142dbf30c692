/*
 * Filters the application's events and swallows user input meant for one window for as long as the
 * object exists. The constructor installs the filter and the destructor removes it. In between,
 * eventFilter lets through whatever is not input or not the window's, turns an Escape press into a
 * call of the stop function, and drops the rest unless it can lead to the stop button. A true
 * result drops the event; false lets it go on to its receiver.
 */
#include "WindowInputLock.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quenlix {

namespace {

bool isMouseOrWheel(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

bool isKeyOrShortcut(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
    }
}

bool isDragAndDrop(QEvent::Type type) {
    switch (type) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool isTouchOrPen(QEvent::Type type) {
    switch (type) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

bool isUserInput(QEvent::Type type) {
    return isMouseOrWheel(type) || isKeyOrShortcut(type) || type == QEvent::ContextMenu ||
           isDragAndDrop(type) || isTouchOrPen(type);
}

// window() gives the top-level ancestor, so child widgets match too. A dialog is its own window()
// even with a parent in this window, so its input is not matched.
bool isWidgetOf(const QObject* receiver, const QWidget& window) {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget != nullptr && widget->window() == &window;
}

// The system's window the widget is shown in.
bool isNativeWindowOf(const QObject* receiver, const QWidget& window) {
    const auto* native = qobject_cast<const QWindow*>(receiver);
    return native != nullptr && native == window.windowHandle();
}

// The list's actions take their shortcuts as events of their own.
bool isActionOf(const QObject* receiver, const QWidget& window) {
    const auto* action = qobject_cast<const QAction*>(receiver);
    return action != nullptr && isWidgetOf(action->parent(), window);
}

bool belongsToWindow(const QObject* receiver, const QWidget& window) {
    return isWidgetOf(receiver, window) || isNativeWindowOf(receiver, window) ||
           isActionOf(receiver, window);
}

bool isEscapePress(const QEvent* event) {
    return event->type() == QEvent::KeyPress &&
           static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

bool isButtonOrChild(const QWidget* widget, const QWidget& button) {
    return widget != nullptr && (widget == &button || button.isAncestorOf(widget));
}

}  // namespace

WindowInputLock::WindowInputLock(QWidget& window, QWidget* stopButton, std::function<void()> stop)
    : window_(window), stopButton_(stopButton), stop_(std::move(stop)) {
    // On the application object the filter sees an event before its receiver does, so one filter
    // covers the native window, the child widgets and the actions.
    QCoreApplication::instance()->installEventFilter(this);
}

// The button's own mouse events; on the system's window, where every click arrives first, a
// press or double-click over the button and every release (the window hands a release to the
// widget that took the press, and any other widget's is dropped when it gets there).
bool WindowInputLock::reachesStopButton(const QObject* receiver, const QEvent* event) const {
    // Past this test only a press, a release or a double-click is left, which makes the cast to
    // QMouseEvent below valid.
    if (stopButton_ == nullptr || !isMouseOrWheel(event->type()) ||
        event->type() == QEvent::Wheel) {
        return false;
    }
    if (isButtonOrChild(qobject_cast<const QWidget*>(receiver), *stopButton_)) {
        return true;
    }
    if (!isNativeWindowOf(receiver, window_)) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        return true;
    }
    const QPoint at = static_cast<const QMouseEvent*>(event)->position().toPoint();
    // childAt gives null where no child lies under the position, and isButtonOrChild counts that
    // as no match.
    return isButtonOrChild(window_.childAt(at), *stopButton_);
}

WindowInputLock::~WindowInputLock() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowInputLock::eventFilter(QObject* receiver, QEvent* event) {
    if (!isUserInput(event->type()) || !belongsToWindow(receiver, window_)) {
        return false;
    }
    // Without a stop function Escape is dropped like other keys. A held key repeats its press, so
    // stop_ can be called more than once.
    if (stop_ && isEscapePress(event)) {
        stop_();
        return true;
    }
    return !reachesStopButton(receiver, event);
}

}  // namespace quenlix
