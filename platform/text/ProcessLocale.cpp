/*
 * Handles the locale on both sides of the Qt application's construction: one function edits
 * environment variables before it, the other checks the C library's character type after it and
 * replaces it only when its codeset is not UTF-8.
 */
#include "platform/text/ProcessLocale.h"

#include <QtGlobal>

#include <clocale>
#include <langinfo.h>

namespace platform::text {

bool utf8LocaleInForce()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset && (qstricmp(codeset, "UTF-8") == 0 || qstricmp(codeset, "utf8") == 0);
}

QByteArray useUtf8Locale()
{
    if (!utf8LocaleInForce()) {
        // "ru_RU.KOI8-R@euro" keeps "ru_RU"; C.UTF-8 is always there on
        // Debian, whatever locales were generated.
        QByteArray language = std::setlocale(LC_CTYPE, nullptr);
        // A name may carry a modifier without a codeset, as "sr_RS@latin" does, so '@' needs a cut
        // of its own.
        if (const qsizetype at = language.indexOf('@'); at >= 0)
            language.truncate(at);
        if (const qsizetype dot = language.indexOf('.'); dot >= 0)
            language.truncate(dot);
        for (const QByteArray &name : {language + ".UTF-8", QByteArray("C.UTF-8"), QByteArray("C.utf8")}) {
            // setlocale returns null and changes nothing for a name the system lacks, so the loop
            // can simply try the next one.
            if (std::setlocale(LC_CTYPE, name.constData()) && utf8LocaleInForce())
                break;
        }
    }
    return std::setlocale(LC_CTYPE, nullptr);
}

void useRussianMessagesAndTime()
{
    // LC_ALL would override the two categories: every other one keeps its
    // value through LANG.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
        for (const char *category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_PAPER", "LC_NAME",
                                     "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            qunsetenv(category);
    }
    qputenv("LC_MESSAGES", "ru_RU.UTF-8");
    qputenv("LC_TIME", "ru_RU.UTF-8");
}

} // namespace platform::text
