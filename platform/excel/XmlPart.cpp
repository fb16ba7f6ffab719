/*
 * Feeds the bytes of an XML part to a libxml2 push parser and turns its callbacks into calls on an
 * XmlHandler. The read functions build a Parser, feed it chunks in order and finish with an empty
 * last chunk; the callbacks find the handler through a Context hung on the libxml2 context. A
 * failure set by the handler or a callback ends the parse and becomes the reported reason.
 */
#include "platform/excel/XmlPart.h"

#include "platform/excel/ZipPackage.h"

#include <charconv>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

namespace platform::excel {

// The view points into libxml2's memory, so use or copy it before the start callback returns. An
// attribute written as empty gives a non-null pointer with length 0, which is how has() tells it
// from an absent one.
std::string_view XmlAttributes::value(std::string_view localName) const {
  for (int i = 0; i < count; ++i) {
    // Five pointers per attribute: local name, prefix, namespace, value start, value end.
    // Attribute 2 begins at raw + 10 and its value runs from raw[13] up to raw[14].
    const unsigned char *const *a = raw + 5 * i;
    const char *name = reinterpret_cast<const char *>(a[0]);
    if (std::strlen(name) == localName.size() && std::memcmp(name, localName.data(), localName.size()) == 0)
      return std::string_view(reinterpret_cast<const char *>(a[3]), size_t(a[4] - a[3]));
  }
  return {};
}

bool XmlAttributes::anyEquals(std::string_view localName, std::string_view v) const {
  for (int i = 0; i < count; ++i) {
    const unsigned char *const *a = raw + 5 * i;
    const char *name = reinterpret_cast<const char *>(a[0]);
    if (std::strlen(name) == localName.size() && std::memcmp(name, localName.data(), localName.size()) == 0 &&
        std::string_view(reinterpret_cast<const char *>(a[3]), size_t(a[4] - a[3])) == v)
      return true;
  }
  return false;
}

QString XmlAttributes::text(std::string_view localName) const {
  const std::string_view v = value(localName);
  return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

bool parseDouble(std::string_view t, double &out) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  // std::from_chars accepts neither leading blanks nor a plus sign, hence the trimming. "1,5" sets
  // out to 1 and then fails the end check, so ignore out when the result is false.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parseInt(std::string_view t, qint64 &out) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

namespace {

struct Context {
  XmlHandler *handler = nullptr;
  xmlParserCtxtPtr parser = nullptr;
  QString failure;
};

Context *context(void *p) { return static_cast<Context *>(static_cast<xmlParserCtxtPtr>(p)->_private); }

void onStart(void *p, const xmlChar *localname, const xmlChar *, const xmlChar *, int, const xmlChar **, int nAttributes,
             int, const xmlChar **attributes) {
  Context *c = context(p);
  c->handler->start(reinterpret_cast<const char *>(localname), XmlAttributes{attributes, nAttributes});
  if (!c->handler->failure.isEmpty()) xmlStopParser(c->parser);
}

void onEnd(void *p, const xmlChar *localname, const xmlChar *, const xmlChar *) {
  Context *c = context(p);
  c->handler->end(reinterpret_cast<const char *>(localname));
  if (!c->handler->failure.isEmpty()) xmlStopParser(c->parser);
}

// One run of text may arrive in several calls, so a handler has to append.
void onCharacters(void *p, const xmlChar *ch, int len) {
  context(p)->handler->characters(std::string_view(reinterpret_cast<const char *>(ch), size_t(len)));
}

void onDoctype(void *p, const xmlChar *, const xmlChar *, const xmlChar *) {
  Context *c = context(p);
  c->failure = QStringLiteral("объявление типа документа не допускается");
  xmlStopParser(c->parser);
}

// Swallows libxml2's messages; feed takes the text from the parser's last error.
void onError(void *, const char *, ...) {}

class Parser {
public:
  Parser(XmlHandler &handler, const QString &part) : part_(part) {
    static const bool initialised = (xmlInitParser(), true);  // once, before any thread parses
    Q_UNUSED(initialised);
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.internalSubset = onDoctype;
    sax.error = onError;
    sax.warning = onError;
    ctx_.handler = &handler;
    ctx_.parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (ctx_.parser) {
      // The callbacks come back through this address, so a Parser must not be copied or moved.
      ctx_.parser->_private = &ctx_;
      // With XML_PARSE_NOENT an &amp; inside an attribute value arrives as a plain & and not as
      // &#38;.
      xmlCtxtUseOptions(ctx_.parser, XML_PARSE_NONET | XML_PARSE_NOENT);
    }
  }
  ~Parser() {
    if (ctx_.parser) xmlFreeParserCtxt(ctx_.parser);
  }
  bool feed(const char *data, int size, bool last) {
    if (!ctx_.parser) return fail(QStringLiteral("разборщик XML не создан"));
    const int rc = xmlParseChunk(ctx_.parser, data, size, last ? 1 : 0);
    // Stopping the parser also makes libxml2 report an error, so the two stored reasons are
    // checked before rc; otherwise a general XML error would hide them.
    if (!ctx_.handler->failure.isEmpty()) return fail(ctx_.handler->failure);
    if (!ctx_.failure.isEmpty()) return fail(ctx_.failure);
    if (rc != 0 || !ctx_.parser->wellFormed) {
      const xmlError *e = xmlCtxtGetLastError(ctx_.parser);
      return fail(QStringLiteral("ошибка XML в строке %1: %2")
                      .arg(e ? e->line : 0)
                      .arg(e && e->message ? QString::fromUtf8(e->message).trimmed() : QString()));
    }
    return true;
  }
  QString error;

private:
  bool fail(const QString &why) {
    if (error.isEmpty()) error = QStringLiteral("часть %1 не читается: %2").arg(part_, why);
    return false;
  }
  QString part_;
  Context ctx_;
};

} // namespace

bool readXmlPart(const ZipPackage &zip, const QString &part, XmlHandler &handler, QString *error) {
  Parser parser(handler, part);
  QString readError;
  bool parsed = true;
  const bool read = zip.readChunks(
      part,
      [&](const char *data, qsizetype size) {
        parsed = parser.feed(data, int(size), false);
        return parsed;
      },
      &readError);
  // Only this empty last chunk tells libxml2 that the input has ended; a part cut off between
  // elements is refused here.
  if (read && parsed) parsed = parser.feed(nullptr, 0, true);
  // readChunks returns true when the callback stops it, so a false read is an archive error with
  // its own text. The handler may already have received elements by then, so its results count
  // only after success.
  if (!read && parsed) {
    if (error) *error = readError;
    return false;
  }
  if (!parsed) {
    if (error) *error = parser.error;
    return false;
  }
  return true;
}

bool readXmlBytes(const QByteArray &bytes, const QString &part, XmlHandler &handler, QString *error) {
  Parser parser(handler, part);
  constexpr qsizetype kChunk = 1 << 16;
  // 150000 bytes go in as 65536, 65536 and 18928. Empty input skips the loop and fails at the
  // closing feed.
  for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
    if (!parser.feed(bytes.constData() + at, int(std::min(kChunk, bytes.size() - at)), false)) {
      if (error) *error = parser.error;
      return false;
    }
  }
  if (!parser.feed(nullptr, 0, true)) {
    if (error) *error = parser.error;
    return false;
  }
  return true;
}

} // namespace platform::excel
