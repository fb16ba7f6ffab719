// Rows of fields that keep their natural height when the window is shorter
// than they need (a form page on a 1280x1024 screen): they scroll instead of
// being squeezed to lines of a few pixels.
#pragma once

class QScrollArea;
class QTableView;
class QWidget;

namespace platform::ui::kit {

// A frameless scroll area over `rows` (its layout holds the fields). The
// area asks for the rows' whole size, so a window opens as tall as they need
// and only a screen too short for it makes them scroll; below their minimum
// they scroll rather than shrink. A field the focus goes to (Tab, an Enter
// order, a refused check) is scrolled into view.
QScrollArea *scrollingRows(QWidget *rows, const char *name);

// A grid among such rows keeps `rows` rows in sight (below its header and
// a horizontal scroll bar) however short the window: its minimum height.
void keepRowsInSight(QTableView *grid, int rows);

} // namespace platform::ui::kit
