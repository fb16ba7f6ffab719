// The fund's web-search answer: turned into rows by a stylesheet of the kind
// the installation supplies.
#include "fuzz/FuzzSupport.h"
#include "platform/xml/XmlTransform.h"

namespace {

const QByteArray kStylesheet = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><ROWS><xsl:for-each select="//*[fam]">
    <ROW FIRSTNAME="{fam}" NAME="{im}"><SECNAME><xsl:value-of select="ot"/></SECNAME>
      <xsl:for-each select="@*"><xsl:element name="A{position()}"><xsl:value-of select="."/></xsl:element></xsl:for-each>
    </ROW></xsl:for-each></ROWS></xsl:template>
</xsl:stylesheet>)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const auto rows = platform::xml::TransformToRows(fuzz::bytes(data, size), kStylesheet, &error);
    fuzz::requireMessage(!rows.has_value(), error);
    return 0;
}
