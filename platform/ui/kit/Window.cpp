#include "platform/ui/kit/Window.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/kit/Keys.h"

#include <QEvent>
#include <QShowEvent>

namespace platform::ui::kit {

using platform::db::ClientDataSet;

Window::Window(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

// The derived window is gone by now; what it hooked must not run while Qt
// hides what is left.
Window::~Window()
{
    dropHooks(this);
}

void Window::Watch(ClientDataSet *ds)
{
    if (!ds)
        return;
    const auto update = [this] { UpdateActions(); };
    connect(ds, &ClientDataSet::dataSetChanged, this, update);
    connect(ds, &ClientDataSet::recordChanged, this, update);
    connect(ds, &ClientDataSet::scrolled, this, update);
    connect(ds, &ClientDataSet::stateChanged, this, update);
}

void Window::done(int result)
{
    // Accept and reject go through here too: one check for every way out.
    if (!CloseQuery())
        return;
    QDialog::done(result);
    Closed();
}

void Window::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Showing();
    UpdateActions();
}

void Window::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activated();
}

} // namespace platform::ui::kit
