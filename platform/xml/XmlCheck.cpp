/*
 * Parses a document with libxml2 only to learn whether it is well formed, and then drops the tree.
 * Failures leave through refuse, which fills in the caller's text. The file variant adds checks
 * for opening and size, then hands the bytes to the in-memory check.
 */
#include "platform/xml/XmlCheck.h"

#include "platform/xml/XmlLineFile.h"

#include <QDir>
#include <QFile>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>

namespace platform::xml {

namespace {

// The constant false lets a caller set the text and leave in one statement; a null error pointer
// is accepted.
bool refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool IsWellFormedXml(const QByteArray &document, QString *error)
{
    // The parser takes the length as an int, so a larger size would be cut by the cast below.
    if (document.size() > INT_MAX)
        return refuse(error, QStringLiteral("Файл XML слишком велик"));
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return refuse(error, QStringLiteral("Недостаточно памяти для проверки файла XML"));
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDATTR: entities
    // stay references and no outside subset is read.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    xmlDocPtr doc = xmlCtxtReadMemory(context, document.constData(), static_cast<int>(document.size()),
                                      nullptr, nullptr, options);
    bool ok = doc != nullptr && context->wellFormed;
    QString text;
    if (!ok) {
        // The error record belongs to the context, so its text is copied before the context is
        // freed.
        const xmlError *last = xmlCtxtGetLastError(context);
        text = QStringLiteral("Файл XML составлен с ошибкой");
        if (last) {
            text += QStringLiteral(" (строка %1): %2").arg(last->line).arg(
                QString::fromUtf8(last->message ? last->message : "").trimmed());
        }
    } else if (doc->intSubset || doc->extSubset) {
        // Such a document may be well formed; having a document type is enough to refuse it.
        ok = false;
        text = QStringLiteral("Файл XML содержит описание DTD, что недопустимо");
    }
    // Freeing the context does not free the tree it produced, so each is released separately.
    if (doc)
        xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return ok ? true : refuse(error, text);
}

bool IsWellFormedXmlFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(error, QStringLiteral("Не удалось открыть файл %1").arg(QDir::toNativeSeparators(path)));
    // Checked before readAll, so that an oversized file is never loaded into memory.
    if (file.size() > kMaxXmlFileSize)
        return refuse(error, QStringLiteral("Файл %1 слишком велик").arg(QDir::toNativeSeparators(path)));
    return IsWellFormedXml(file.readAll(), error);
}

} // namespace platform::xml
