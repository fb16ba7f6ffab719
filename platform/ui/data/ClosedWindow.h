#pragma once
// A widget whose window the user closed: hidden after it was shown. Its
// views need not follow the rows it leaves behind; they catch up when the
// window is shown again.

#include <QWidget>

namespace platform::ui {

inline bool inClosedWindow(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return window->isHidden() && window->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace platform::ui
