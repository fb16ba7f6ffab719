// An XML document turned into a flat list of rows by an XSLT stylesheet
// (libxslt). The document comes from outside: it is parsed without network,
// without a DTD and without expanding entities, and the stylesheet may read
// or write no file and reach no network: it may import or include no other
// stylesheet, and while it runs its security forbids files and network.
//
// The result's root element holds one element per row; a row's fields are
// its attributes and its child elements (name and text), in document order.
#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace platform::xml {

using XmlRow = QVector<QPair<QString, QString>>;

// Largest document and stylesheet taken (an answer, not a registry).
inline constexpr qint64 kMaxTransformInput = 64ll * 1024 * 1024;

// The rows, or nullopt with a Russian `error`.
std::optional<QVector<XmlRow>> TransformToRows(const QByteArray &document, const QByteArray &stylesheet,
                                               QString *error = nullptr);

} // namespace platform::xml
