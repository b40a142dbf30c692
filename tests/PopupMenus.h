#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

// Runs the action on the next popup menu as soon as it is up. The action must close it.
inline void whenMenuShows(std::function<void(QMenu*)> action) {
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu && !deadline.hasExpired()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (menu) {
            action(menu);
        } else {
            ADD_FAILURE() << "no menu came up";
        }
    });
    poll->start(10);
}
