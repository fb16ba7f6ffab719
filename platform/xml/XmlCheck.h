// The well-formedness check of an XML file over libxml2: nothing is fetched
// from the network, no DTD is loaded and no entity is expanded; a document
// with a DTD of its own is refused (the system's files carry none).
#pragma once

#include <QByteArray>
#include <QString>

namespace platform::xml {

// True for a well-formed document; false with a Russian `error` naming the
// line of the first fault.
bool IsWellFormedXml(const QByteArray &document, QString *error = nullptr);
// The same for a file, read whole up to kMaxXmlFileSize.
bool IsWellFormedXmlFile(const QString &path, QString *error = nullptr);

} // namespace platform::xml
