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

// True when the character type in force is UTF-8.
bool utf8LocaleInForce();

} // namespace platform::text
