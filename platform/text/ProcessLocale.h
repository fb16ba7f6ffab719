#pragma once

#include <QByteArray>

namespace platform::text {

// Makes the process's character type UTF-8 whatever locale it was started
// in, keeping the language part when a UTF-8 form of it exists. The
// database engine turns file names (databases, backups) into the locale's
// encoding, and in the POSIX locale of a bare system Cyrillic letters have
// none. Call it right after the Qt application object is made (that reads
// the environment's locale) and before any database work. Returns the
// character-type locale in force afterwards.
QByteArray useUtf8Locale();

// Call before the Qt application object is made: Qt reads the system
// locale of its own texts (the file chooser's sizes and dates among them)
// from the message and time categories of the environment, once. Both
// become Russian whatever the system's; the other categories keep what
// they were (a LC_ALL is spread over them). When the C library has no
// Russian locale its start-up call fails as a whole and the character type
// stays "C" until useUtf8Locale sets it.
void useRussianMessagesAndTime();

// True when the character type in force is UTF-8.
bool utf8LocaleInForce();

} // namespace platform::text
