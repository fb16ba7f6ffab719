/*
 * Builds one-element lines by escaping the value and setting it between two tags; the name is
 * inserted as given, so it must already be a valid element name.
 */
#include "platform/xml/XmlText.h"

namespace platform::xml {

QString XmlText(const QString &value)
{
    // The fund's readers refuse a file with a bare "&" or "<".
    QString out;
    out.reserve(value.size());
    // The value is passed over once, so the ampersand of an inserted escape is not escaped again.
    for (const QChar c : value) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QString XmlElementLine(const QString &name, const QString &value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + XmlText(value) + QStringLiteral("</") + name
           + QLatin1Char('>');
}

} // namespace platform::xml
