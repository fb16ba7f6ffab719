// The base of the program's windows: their life cycle in one place.
// - Showing(): each time the window is shown (set the values it opens with).
// - Activated(): each time it becomes the active window.
// - CloseQuery(): asked before any closing (OK, Cancel, Esc, the title
//   bar's cross); false keeps the window open.
// - Closed(): once the window has closed.
// - UpdateActions(): the one routine that sets what the buttons and
//   commands allow; it runs when a watched dataset's rows, current row,
//   fields or state change, and when the window is shown.
#pragma once

#include <QDialog>

namespace platform::db { class ClientDataSet; }

namespace platform::ui::kit {

class Window : public QDialog
{
public:
    explicit Window(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~Window() override;

    // Drives UpdateActions from the dataset's signals.
    void Watch(platform::db::ClientDataSet *ds);
    virtual void UpdateActions() {}

    void done(int result) override;

protected:
    virtual void Showing() {}
    virtual void Activated() {}
    virtual bool CloseQuery() { return true; }
    virtual void Closed() {}

    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};

} // namespace platform::ui::kit
