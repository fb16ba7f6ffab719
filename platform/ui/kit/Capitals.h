// First-letter capitals: a letter that becomes the whole text of the box
// (the first one typed into an empty box, or one pasted there) is upper
// case. A bound box posts what it shows, so the capital is what is stored.
#pragma once

class QLineEdit;

namespace platform::ui::kit {

void capitalizeFirstLetter(QLineEdit *edit);

} // namespace platform::ui::kit
