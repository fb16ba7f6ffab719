/*
 * Applies an XSLT stylesheet to an XML document and returns the result as rows of name and value
 * pairs. Both inputs are parsed under the same limits; the stylesheet is then checked for
 * references to other files, compiled and run with file and network access forbidden. A failure
 * gives nullopt and a Russian text. Error messages come through library-wide handlers set for the
 * length of the call, so calls must not overlap in several threads.
 */
#include "platform/xml/XmlTransform.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace platform::xml {

namespace {

// libxslt reports through a global function: collect the first line.
void collectError(void *context, const char *format, ...)
{
    auto *text = static_cast<QString *>(context);
    // Only the first message that isn't blank is kept; the string being non-empty marks that it
    // has been taken.
    if (!text || !text->isEmpty())
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 511 bytes and the terminating zero.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    *text = QString::fromUtf8(buffer).trimmed();
}

// Stands in for libxml2's default handler, which would print to the standard error stream.
void silent(void *, const char *, ...) {}

// These deleters let the many early returns below release the C objects in reverse order of their
// creation.
struct DocFree { void operator()(xmlDoc *d) const { xmlFreeDoc(d); } };
struct StyleFree { void operator()(xsltStylesheet *s) const { xsltFreeStylesheet(s); } };
struct PrefsFree { void operator()(xsltSecurityPrefs *p) const { xsltFreeSecurityPrefs(p); } };
struct ContextFree { void operator()(xsltTransformContext *c) const { xsltFreeTransformContext(c); } };
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parsed without network, DTD or entity expansion; a document type is refused.
Doc parse(const QByteArray &bytes, const QString &what, QString *error)
{
    // The error pointer must not be null here, unlike in TransformToRows, which passes a string of
    // its own. The second limit exists because the parser takes an int length.
    if (bytes.size() > kMaxTransformInput || bytes.size() > INT_MAX) {
        *error = what + QStringLiteral(" слишком велик");
        return nullptr;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        *error = QStringLiteral("Недостаточно памяти для разбора XML");
        return nullptr;
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    Doc doc(xmlCtxtReadMemory(context, bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                              options));
    // Each refusal leaves doc null with the error text set, so the caller needs to test only the
    // pointer.
    if (!doc || !context->wellFormed) {
        const xmlError *last = xmlCtxtGetLastError(context);
        *error = what + QStringLiteral(" составлен с ошибкой");
        if (last)
            *error += QStringLiteral(" (строка %1): %2")
                          .arg(last->line)
                          .arg(QString::fromUtf8(last->message ? last->message : "").trimmed());
        doc.reset();
    } else if (doc->intSubset || doc->extSubset) {
        *error = what + QStringLiteral(" содержит описание DTD, что недопустимо");
        doc.reset();
    }
    // Freed only now because the error record read above belongs to the context; the returned tree
    // outlives it.
    xmlFreeParserCtxt(context);
    return doc;
}

QString text(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

QString content(xmlNode *node)
{
    // The library returns a new copy of the text, including that of nested elements, which has to
    // be released with xmlFree.
    xmlChar *c = xmlNodeGetContent(node);
    QString t = text(c);
    xmlFree(c);
    return t;
}

// An xsl:import or xsl:include anywhere in the stylesheet: libxslt would
// load it while parsing, before the transformation's security applies.
bool refersToOtherFiles(xmlNode *node)
{
    static const xmlChar *const xsltNamespace = reinterpret_cast<const xmlChar *>("http://www.w3.org/1999/XSL/Transform");
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        // The namespace is compared by its address and not by prefix, so a stylesheet that binds
        // another prefix than xsl is caught as well.
        if (n->ns && xmlStrEqual(n->ns->href, xsltNamespace)
            && (xmlStrEqual(n->name, reinterpret_cast<const xmlChar *>("import"))
                || xmlStrEqual(n->name, reinterpret_cast<const xmlChar *>("include"))))
            return true;
        // Siblings are handled by the loop and children by recursion, so the call depth follows
        // the nesting of the document.
        if (refersToOtherFiles(n->children))
            return true;
    }
    return false;
}

} // namespace

std::optional<QVector<XmlRow>> TransformToRows(const QByteArray &document, const QByteArray &stylesheet,
                                               QString *error)
{
    QString failure;
    // Lets each failing step set the optional error text and return the empty result in one
    // statement.
    const auto fail = [&](const QString &t) -> std::optional<QVector<XmlRow>> {
        if (error)
            *error = t;
        return std::nullopt;
    };
    Doc styleDoc = parse(stylesheet, QStringLiteral("Файл преобразования"), &failure);
    if (!styleDoc)
        return fail(failure);
    // The stylesheet is taken alone: it may bring in no other file.
    if (refersToOtherFiles(xmlDocGetRootElement(styleDoc.get())))
        return fail(QStringLiteral("Файл преобразования ссылается на другие файлы (xsl:import, xsl:include), "
                                   "что недопустимо"));
    Doc input = parse(document, QStringLiteral("Ответ XML"), &failure);
    if (!input)
        return fail(failure);

    QString reported;
    xsltSetGenericErrorFunc(&reported, collectError);
    xmlSetGenericErrorFunc(nullptr, silent);
    // Declared after the string and before the libxslt objects. Those are therefore freed while
    // the handlers are still set, and the handlers are reset before the string they write to is
    // gone.
    struct Restore
    {
        ~Restore()
        {
            xsltSetGenericErrorFunc(nullptr, nullptr);
            xmlSetGenericErrorFunc(nullptr, nullptr);
        }
    } restore;

    // The stylesheet owns its document once parsed.
    std::unique_ptr<xsltStylesheet, StyleFree> style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style)
        return fail(QStringLiteral("Файл преобразования не является таблицей стилей XSLT")
                    + (reported.isEmpty() ? QString() : QStringLiteral(": ") + reported));
    // Ownership is given up only after successful compiling. Without this the document would be
    // freed twice; on failure styleDoc still frees it.
    styleDoc.release();

    // Created before the context, which keeps a pointer to these preferences, so the context is
    // destroyed first.
    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    if (!prefs)
        return fail(QStringLiteral("Недостаточно памяти для преобразования XML"));
    // These bans act while the stylesheet runs, for instance on document(); imports and includes
    // had to be refused earlier because they load during compiling.
    for (const xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                                            XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                                            XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    std::unique_ptr<xsltTransformContext, ContextFree> context(xsltNewTransformContext(style.get(), input.get()));
    if (!context || xsltSetCtxtSecurityPrefs(prefs.get(), context.get()) != 0)
        return fail(QStringLiteral("Недостаточно памяти для преобразования XML"));
    Doc result(xsltApplyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, context.get()));
    // A run that failed or was stopped may still leave a partial tree, so the state is checked
    // besides the result.
    if (!result || context->state != XSLT_STATE_OK)
        return fail(QStringLiteral("Ошибка преобразования ответа XML")
                    + (reported.isEmpty() ? QString() : QStringLiteral(": ") + reported));

    QVector<XmlRow> rows;
    xmlNode *root = xmlDocGetRootElement(result.get());
    // A result without a root element counts as success with no rows, not as a failure.
    if (!root)
        return rows;
    // Each child element of the root makes a row; the root's own name and attributes are not used.
    // A child with the attribute id of 1 and an inner element name holding A gives the pairs (id,
    // 1) and (name, A), attributes first.
    for (xmlNode *r = root->children; r; r = r->next) {
        if (r->type != XML_ELEMENT_NODE)
            continue;
        XmlRow row;
        // The cast works because an attribute begins with the same fields as a node, and
        // xmlNodeGetContent tells them apart by type.
        for (xmlAttr *a = r->properties; a; a = a->next)
            row.append({text(a->name), content(reinterpret_cast<xmlNode *>(a))});
        for (xmlNode *f = r->children; f; f = f->next)
            if (f->type == XML_ELEMENT_NODE)
                row.append({text(f->name), content(f)});
        // An element with neither attributes nor child elements still adds an empty row, so row
        // positions match the elements.
        rows.append(row);
    }
    return rows;
}

} // namespace platform::xml
