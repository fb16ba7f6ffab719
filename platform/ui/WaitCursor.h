// The wait cursor over the whole application while the object lives. No
// widgets: a long routine may hold it for as long as it works.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui {

struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace platform::ui
