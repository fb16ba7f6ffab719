// The focus around a window's pages: where Tab brings it into a page, and
// where it waits while the pages change.
#pragma once

class QTabWidget;
class QWidget;

namespace platform::ui::kit {

// The focus tabbed (Tab or Shift+Tab) into `area` from another field of its
// window goes on to `first`. The area's widgets are the ones it holds now.
void tabbingInStartsAt(QWidget *area, QWidget *first);

// A page going out of view with the focus inside gives the focus to the tab
// bar first (as a click on a tab takes it), so that on its way to the next
// page it does not pass through the window's other fields and their leaving
// checks. The pages are the ones the tabs hold now.
void focusToTabBarOnPageChange(QTabWidget *tabs);

} // namespace platform::ui::kit
