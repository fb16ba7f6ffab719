/*
 * Turns a document into RTF bytes and back. The writer walks blocks and fragments and builds the
 * body first, collecting font names on the way, then puts the font table before it. The reader
 * goes once over the bytes with a stack of character states: an opening brace copies the top
 * state, a closing one drops it. Plain bytes gather in a buffer that is decoded and inserted under
 * the state in force, so it must be flushed before that state changes. Paragraph settings live
 * outside the stack and reach the document when a block gets its first text or ends.
 */
#include "platform/rtf/Rtf.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MetricFonts.h"

#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace platform::rtf {

namespace {

// The most character states the reader stacks; deeper groups are merely counted.
constexpr int kMaxDepth = 256;

QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            continue;
        } else {
            bool ok = false;
            const QByteArray b = text::encode(text::CodePage::Cp1251, QString(ch), &ok);
            if (ok && b.size() == 1)
                out += "\\'" + QByteArray::number(quint8(b[0]), 16).rightJustified(2, '0');
            else
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// Twentieths of a point, RTF's unit of length: 36 points give 720.
int twips(qreal points) { return qRound(points * 20); }

// The name a file gives a font: one read as its metric twin keeps the name
// the file had, so that the file says the same on any machine.
QString fileFontName(const QFont &font)
{
    const QStringList families = font.families();
    // The list counts as the reader's own if its last name, looked up again, yields the same list;
    // that last name is then the one from the file.
    if (families.size() > 1 && ui::metricFontFamilies(families.last()) == families)
        return families.last();
    return font.family();
}

} // namespace

bool isRtf(const QByteArray &data) { return data.startsWith("{\\rtf"); }

QByteArray write(const QTextDocument &document)
{
    QStringList fonts;
    const auto fontIndex = [&](const QString &family) {
        int i = int(fonts.indexOf(family));
        if (i < 0) {
            fonts << family;
            i = int(fonts.size()) - 1;
        }
        return i;
    };
    // Entered first to get index 0, which \deff0 in the header names as the default.
    fontIndex(fileFontName(document.defaultFont()));
    QByteArray body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        // Resets the paragraph settings, so zero indents need not be written below.
        body += "\\pard";
        const Qt::Alignment a = bf.alignment();
        body += (a & Qt::AlignHCenter) ? "\\qc" : (a & Qt::AlignRight) ? "\\qr" : (a & Qt::AlignJustify) ? "\\qj" : "\\ql";
        const qreal indentStep = document.indentWidth();
        // Indent levels are folded into the left margin: margin 10, level 1 and step 40 make 50
        // points, \li1000.
        const int left = twips(bf.leftMargin() + bf.indent() * indentStep);
        if (bf.textIndent() != 0)
            body += "\\fi" + QByteArray::number(twips(bf.textIndent()));
        if (left != 0)
            body += "\\li" + QByteArray::number(left);
        if (bf.rightMargin() != 0)
            body += "\\ri" + QByteArray::number(twips(bf.rightMargin()));
        // The \pntext group shows a bullet in readers that do not know \pn; our reader skips it
        // and takes the bullet from \pnlvlblt.
        if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDisc)
            body += "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'95}}";
        // The space ends the last control word and belongs to it; after a closing brace it would
        // be text.
        if (!body.endsWith('}'))
            body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat cf = fragment.charFormat();
            const QFont font = cf.font();
            // Each fragment is a group of its own, so its bold or size ends at the brace and need
            // not be switched off.
            body += "{\\f" + QByteArray::number(fontIndex(fileFontName(font)));
            // A font sized in pixels has no point size and takes the default font's; \fs counts
            // half points, so 10.5 is written as 21.
            const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : document.defaultFont().pointSizeF();
            if (size > 0)
                body += "\\fs" + QByteArray::number(qRound(size * 2));
            if (font.bold())
                body += "\\b";
            if (font.italic())
                body += "\\i";
            if (font.underline())
                body += "\\ul";
            body += ' ' + escaped(fragment.text()) + '}';
        }
        // Placed between paragraphs and not after the last, because the reader opens a new block
        // at each \par.
        if (block.next().isValid())
            body += "\\par\r\n";
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fcharset204 " + escaped(fonts[i]) + ";}";
    out += "}\r\n" + body + "}\r\n";
    return out;
}

namespace {

// What a group inherits from the one around it and loses at its closing brace.
struct CharState
{
    int font = 0;
    // Zero means no size was given, and the text keeps the document's own.
    int halfPoints = 0;
    bool bold = false, italic = false, underline = false;
    bool skip = false;       // a destination whose text is not shown
    bool fontTable = false;
    int unicodeSkip = 1;
};

// Not stacked: a closing brace leaves these as they are, and \pard resets them.
struct ParaState
{
    Qt::Alignment align = Qt::AlignLeft;
    int firstIndent = 0, leftIndent = 0, rightIndent = 0;  // twips
    bool bullet = false;
};

class Reader
{
public:
    Reader(const QByteArray &data, QTextDocument &doc)
        : m_data(data), m_doc(doc), m_cursor(&doc)
    {
    }

    void run()
    {
        // This base state is never popped, so state() is valid even after stray closing braces.
        m_stack.push_back(CharState{});
        while (m_pos < m_data.size()) {
            const char ch = m_data[m_pos];
            if (ch == '{') {
                ++m_pos;
                flush();
                // Past the limit groups share the top state. With 256 states the next '{' makes
                // m_overflow 1, and the next '}' brings it back to 0 without popping, so braces
                // still pair up.
                if (int(m_stack.size()) >= kMaxDepth) {
                    ++m_overflow;
                    continue;
                }
                m_stack.push_back(m_stack.back());
                m_groupStart = true;
                continue;
            }
            if (ch == '}') {
                ++m_pos;
                flush();
                if (m_overflow > 0) {
                    --m_overflow;
                    continue;
                }
                // A last font name without its semicolon is stored when the group closes.
                if (m_stack.back().fontTable && !m_fontName.isEmpty())
                    endFontName();
                if (m_stack.size() > 1)
                    m_stack.pop_back();
                m_groupStart = false;
                continue;
            }
            if (ch == '\\') {
                controlWord();
                m_groupStart = false;
                continue;
            }
            // Raw line ends only fold the file; paragraphs come from control words.
            if (ch == '\r' || ch == '\n') {
                ++m_pos;
                continue;
            }
            m_groupStart = false;
            m_bytes += ch;
            ++m_pos;
        }
        // Text at the end of a file cut short is still shown.
        flush();
    }

private:
    CharState &state() { return m_stack.back(); }

    // Starts on the backslash and leaves m_pos after the word, its number and one delimiting
    // space.
    void controlWord()
    {
        ++m_pos;  // the backslash
        if (m_pos >= m_data.size())
            return;
        const char first = m_data[m_pos];
        if (!isalpha(uchar(first))) {
            ++m_pos;
            if (first == '\'') {
                if (m_pos + 2 <= m_data.size()) {
                    bool ok = false;
                    const int value = m_data.mid(m_pos, 2).toInt(&ok, 16);
                    // Two bytes are consumed even when they are not hex digits; then nothing is
                    // added.
                    m_pos += 2;
                    if (ok)
                        addByte(char(value));
                } else {
                    m_pos = m_data.size();  // a cut escape ends the file
                }
            } else if (first == '*') {
                // Counts just after an opening brace; run() clears m_groupStart once this method
                // has returned.
                if (m_groupStart)
                    state().skip = true;
            } else if (first == '~') {
                addText(QString(QChar(0xA0)));
            } else if (first == '\\' || first == '{' || first == '}') {
                addByte(first);
            } else if (first == '\r' || first == '\n') {
                paragraph();
            }
            return;
        }
        const int start = m_pos;
        while (m_pos < m_data.size() && isalpha(uchar(m_data[m_pos])) && m_pos - start < 32)
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        bool hasNumber = false;
        int number = 0;
        const int numStart = m_pos;
        if (m_pos < m_data.size() && (m_data[m_pos] == '-' || isdigit(uchar(m_data[m_pos])))) {
            ++m_pos;
            while (m_pos < m_data.size() && isdigit(uchar(m_data[m_pos])) && m_pos - numStart < 10)
                ++m_pos;
            // A lone minus sign or a value too large for int leaves hasNumber false and number 0.
            number = m_data.mid(numStart, m_pos - numStart).toInt(&hasNumber);
        }
        // One space is the delimiter; a second one is text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        apply(word, hasNumber, number);
    }

    // Runs inside skipped groups too, which is how \pnlvlblt within a "\*" group still sets the
    // bullet.
    void apply(const QByteArray &w, bool hasNumber, int n)
    {
        // Stays valid through the calls below, since none of them changes m_stack.
        CharState &s = state();
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !hasNumber || n != 0;
        static const QList<QByteArray> skipped = {"colortbl", "stylesheet", "info", "pict", "header", "footer",
                                                  "headerl", "headerr", "footerl", "footerr", "object",
                                                  "listtable", "listoverridetable", "pntext", "xmlnstbl",
                                                  "rsidtbl", "generator", "themedata", "datastore"};
        if (w == "fonttbl") {
            s.fontTable = true;
            s.skip = true;
        } else if (skipped.contains(w)) {
            flush();
            s.skip = true;
        } else if (w == "bin") {
            flush();
            // Jumps over raw data that may hold braces or backslashes. The count is held to what
            // is left: 500 with 20 bytes remaining moves 20, and a negative one moves none.
            m_pos += std::max(0, std::min(n, int(m_data.size() - m_pos)));
        } else if (w == "par" || w == "sect") {
            paragraph();
        } else if (w == "line") {
            addText(QString(QChar::LineSeparator));
        } else if (w == "tab") {
            addText(QStringLiteral("\t"));
        } else if (w == "f") {
            flush();
            // Inside the font table \f numbers the entry being defined; elsewhere it picks a font.
            if (s.fontTable)
                m_fontNumber = n;
            else
                s.font = n;
        } else if (w == "fs") {
            flush();
            s.halfPoints = std::clamp(n, 0, 3276);
        } else if (w == "b") {
            flush();
            s.bold = on;
        } else if (w == "i") {
            flush();
            s.italic = on;
        } else if (w == "ul") {
            flush();
            s.underline = on;
        } else if (w == "ulnone") {
            flush();
            s.underline = false;
        } else if (w == "plain") {
            flush();
            s.bold = s.italic = s.underline = false;
            s.halfPoints = 0;
        } else if (w == "pard") {
            m_para = ParaState{};
        } else if (w == "ql") {
            m_para.align = Qt::AlignLeft;
        } else if (w == "qc") {
            m_para.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            m_para.align = Qt::AlignRight;
        } else if (w == "qj") {
            m_para.align = Qt::AlignJustify;
        } else if (w == "fi") {
            m_para.firstIndent = std::clamp(n, -31680, 31680);
        } else if (w == "li") {
            m_para.leftIndent = std::clamp(n, -31680, 31680);
        } else if (w == "ri") {
            m_para.rightIndent = std::clamp(n, -31680, 31680);
        } else if (w == "pnlvlblt") {
            m_para.bullet = true;
        } else if (w == "uc") {
            s.unicodeSkip = std::clamp(n, 0, 10);
        } else if (w == "u" && hasNumber) {
            // Undoes the writer's signed form: -3 becomes 65533, U+FFFD.
            addText(QString(QChar(char16_t(n < 0 ? n + 65536 : n))));
            // The stand-in characters that follow \u are not shown.
            for (int k = 0; k < s.unicodeSkip && m_pos < m_data.size(); ++k) {
                if (m_data[m_pos] == '\\' && m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '\'')
                    m_pos = std::min<qsizetype>(m_pos + 4, m_data.size());
                else if (m_data[m_pos] == '{' || m_data[m_pos] == '}' || m_data[m_pos] == '\\')
                    break;
                else
                    ++m_pos;
            }
        }
        // Any other word is not ours: its text stays.
    }

    void addByte(char b) { m_bytes += b; }

    void addText(const QString &text)
    {
        // Flushed first, so that bytes read earlier come before this text.
        flush();
        if (state().skip)
            return;
        insert(text);
    }

    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        const QString text = text::decode(text::CodePage::Cp1251, m_bytes);
        m_bytes.clear();
        // Tested before `skip`, because a font table sets both and its text is needed for the
        // names.
        if (state().fontTable) {
            m_fontName += text;
            if (m_fontName.contains(QLatin1Char(';')))
                endFontName();
            return;
        }
        if (state().skip)
            return;
        insert(text);
    }

    void endFontName()
    {
        QString name = m_fontName;
        // Keeps what stands before the first semicolon: "Arial;" is stored as Arial under
        // m_fontNumber, replacing an earlier name with that number.
        name = name.left(name.indexOf(QLatin1Char(';')) < 0 ? name.size() : name.indexOf(QLatin1Char(';'))).trimmed();
        if (!name.isEmpty())
            m_fonts.insert(m_fontNumber, name);
        m_fontName.clear();
    }

    void applyBlock()
    {
        QTextBlockFormat bf;
        bf.setAlignment(m_para.align);
        // Twips back to points: 720 gives 36.
        bf.setTextIndent(m_para.firstIndent / 20.0);
        bf.setLeftMargin(m_para.leftIndent / 20.0);
        bf.setRightMargin(m_para.rightIndent / 20.0);
        m_cursor.setBlockFormat(bf);
        if (m_para.bullet && !m_cursor.currentList()) {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            m_cursor.createList(lf);
        }
        m_blockStarted = true;
    }

    void insert(const QString &text)
    {
        if (text.isEmpty())
            return;
        // Waiting for the first text lets paragraph words that come after \par still shape the new
        // block.
        if (!m_blockStarted)
            applyBlock();
        const CharState &s = state();
        QTextCharFormat cf;
        // A number missing from the font table sets no family, so the text falls to the document's
        // font.
        if (const auto it = m_fonts.constFind(s.font); it != m_fonts.constEnd())
            // Laid out and printed as the sheets and grids are: by its
            // metric twin, whatever else the machine has.
            cf.setFontFamilies(ui::metricFontFamilies(*it));
        if (s.halfPoints > 0)
            cf.setFontPointSize(s.halfPoints / 2.0);
        cf.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        cf.setFontItalic(s.italic);
        cf.setFontUnderline(s.underline);
        m_cursor.insertText(text, cf);
    }

    void paragraph()
    {
        flush();
        if (state().skip)
            return;
        // An empty paragraph gets its alignment and indents too before it is closed.
        if (!m_blockStarted)
            applyBlock();
        m_cursor.insertBlock();
        m_blockStarted = false;
    }

    // A reference: the bytes must outlive the Reader, as they do in read().
    const QByteArray &m_data;
    QTextDocument &m_doc;
    QTextCursor m_cursor;
    qsizetype m_pos = 0;
    std::vector<CharState> m_stack;
    int m_overflow = 0;
    bool m_groupStart = false;
    QByteArray m_bytes;
    ParaState m_para;
    bool m_blockStarted = false;
    QHash<int, QString> m_fonts;
    QString m_fontName;
    int m_fontNumber = 0;
};

} // namespace

void read(const QByteArray &data, QTextDocument &document)
{
    // Cleared before the format is known, so both kinds of file start from an empty document.
    document.clear();
    if (!isRtf(data)) {
        document.setPlainText(text::decode(text::CodePage::Cp1251, data));
        return;
    }
    Reader(data, document).run();
}

} // namespace platform::rtf
