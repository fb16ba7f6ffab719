// Streaming reading of an XML part of a zip package through libxml2's SAX2
// parser: the part is inflated in chunks and fed to the parser, so a large
// sheet is never held whole. Elements are reported by local name (prefixes
// dropped); a document type declaration is refused (no entity can be
// declared, so none can expand).
#pragma once

#include <QString>
#include <string_view>

namespace platform::excel {

class ZipPackage;

struct XmlAttributes {
  const unsigned char **raw = nullptr;  // libxml2's five pointers per attribute
  int count = 0;
  // The value of the attribute with this local name (any prefix); a null
  // view when absent.
  std::string_view value(std::string_view localName) const;
  // True when any attribute of this local name (whatever its prefix) holds
  // `v`: .ods cells carry "value-type" twice, office's and calcext's.
  bool anyEquals(std::string_view localName, std::string_view v) const;
  bool has(std::string_view localName) const { return value(localName).data() != nullptr; }
  QString text(std::string_view localName) const;
};

class XmlHandler {
public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XmlAttributes &attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void characters(std::string_view) {}
  // Set by a handler to give up on the part with this reason.
  QString failure;
};

// Reads the part through the handler; false and a Russian reason when the
// part is missing, damaged or not well-formed XML.
bool readXmlPart(const ZipPackage &zip, const QString &part, XmlHandler &handler, QString *error);
// The same over bytes in memory.
bool readXmlBytes(const QByteArray &bytes, const QString &part, XmlHandler &handler, QString *error);

// Locale-free numbers from attribute or element text.
bool parseDouble(std::string_view text, double &out);
bool parseInt(std::string_view text, qint64 &out);

} // namespace platform::excel
