// Qt's own texts in Russian: the buttons, headers and captions of the
// standard dialogs (file chooser, colour, print) come from Qt's translation
// catalogues, which the system installs beside Qt.
#pragma once

#include <QString>

namespace platform::ui {

// Installs Qt's Russian catalogue in the running application once; false
// (and Qt's English texts stay) when the catalogue is not installed.
bool installRussianQtTranslations();

// The program's own Russian locale for Qt's texts, whatever the system's:
// dates as dd.MM.yyyy and month names in Russian words, and Qt's Russian
// catalogue installed. (The file chooser's size and date columns follow the
// system locale: platform::text::useRussianMessagesAndTime before the
// application object makes that Russian too.)
void useRussianUiLocale();

// The folder the catalogues are read from.
QString qtTranslationsFolder();

} // namespace platform::ui
