#include "platform/text/ProcessLocale.h"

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
        if (const qsizetype at = language.indexOf('@'); at >= 0)
            language.truncate(at);
        if (const qsizetype dot = language.indexOf('.'); dot >= 0)
            language.truncate(dot);
        for (const QByteArray &name : {language + ".UTF-8", QByteArray("C.UTF-8"), QByteArray("C.utf8")}) {
            if (std::setlocale(LC_CTYPE, name.constData()) && utf8LocaleInForce())
                break;
        }
    }
    return std::setlocale(LC_CTYPE, nullptr);
}

} // namespace platform::text
