// The one escaping rule of every XML file the system writes.
#pragma once

#include <QString>

namespace platform::xml {

// "&", "<" and ">" as "&amp;", "&lt;" and "&gt;"; nothing else changes.
QString XmlText(const QString &value);
// "<name>value</name>" with the value escaped.
QString XmlElementLine(const QString &name, const QString &value);

} // namespace platform::xml
