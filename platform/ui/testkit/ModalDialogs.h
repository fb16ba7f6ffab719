// Runs a test's work on the next modal dialog of a type once it shows.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace platform::ui::testkit {

template <class T>
void whenModal(std::function<void(T *)> work)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            work(dialog);
        }
    });
    timer->start();
}

} // namespace platform::ui::testkit
