#include "WindowInputLock.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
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

}  // namespace

WindowInputLock::WindowInputLock(QWidget& window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

WindowInputLock::~WindowInputLock() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowInputLock::eventFilter(QObject* receiver, QEvent* event) {
    return isUserInput(event->type()) && belongsToWindow(receiver, window_);
}

}  // namespace quenlix
