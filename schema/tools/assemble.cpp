// Assembles one reference script from the schema source files.
//
//   vellor-assemble-schema OUTPUT SOURCE...
//
// Each source (UTF-8) holds sections introduced by "-- @section NAME". The
// output holds the dialect and character-set header, then for every section
// name in the fixed order that section's text from every source in file-name
// order. Sections whose statements end with "^" are wrapped in SET TERM.
// The output is written in code page WIN1251 with LF line ends.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

const QStringList kSections = {
    "domains",      "generators",    "exceptions",     "procedure_declarations",
    "tables",       "views",         "checks",         "uniques",
    "primary_keys", "foreign_keys",  "indices",        "view_triggers",
    "table_triggers", "procedures",  "data"};

const QStringList kCaretSections = {"procedure_declarations", "view_triggers",
                                    "table_triggers", "procedures"};

int fail(const QString &text)
{
    std::fprintf(stderr, "vellor-assemble-schema: %s\n", qPrintable(text));
    return 1;
}

QString trimmedBlock(const QString &text)
{
    // Keep inner blank lines; drop leading and trailing ones.
    QStringList lines = text.split('\n');
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines.join('\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 1)
        return fail("usage: vellor-assemble-schema OUTPUT SOURCE...");
    const QString output = args.takeFirst();
    std::sort(args.begin(), args.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });

    std::map<QString, QStringList> parts;
    for (const QString &path : args) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail("cannot read " + path);
        const QString text = QString::fromUtf8(f.readAll()).remove('\r');
        QString current;
        QString block;
        auto flush = [&] {
            if (!current.isEmpty()) {
                const QString t = trimmedBlock(block);
                if (!t.isEmpty())
                    parts[current].append("-- " + QFileInfo(path).fileName() + "\n" + t);
            }
            block.clear();
        };
        int lineNo = 0;
        for (const QString &line : text.split('\n')) {
            ++lineNo;
            if (line.startsWith("-- @section")) {
                flush();
                current = line.mid(int(qstrlen("-- @section"))).trimmed();
                if (!kSections.contains(current))
                    return fail(QString("%1:%2: unknown section \"%3\"").arg(path).arg(lineNo).arg(current));
                continue;
            }
            block += line + '\n';
        }
        flush();
    }

    QString out = "SET SQL DIALECT 3;\n\nSET NAMES WIN1251;\n";
    for (const QString &name : kSections) {
        auto it = parts.find(name);
        if (it == parts.end())
            continue;
        const bool caret = kCaretSections.contains(name);
        out += "\n/* " + name + " */\n\n";
        if (caret)
            out += "SET TERM ^ ;\n\n";
        out += it->second.join("\n\n") + "\n";
        if (caret)
            out += "\nSET TERM ; ^\n";
        out += "\nCOMMIT WORK;\n";
    }

    QStringEncoder enc("windows-1251");
    const QByteArray bytes = enc.encode(out);
    if (enc.hasError())
        return fail("a character has no WIN1251 form");
    QFile o(output + ".tmp");
    if (!o.open(QIODevice::WriteOnly | QIODevice::Truncate) || o.write(bytes) != bytes.size())
        return fail("cannot write " + output);
    o.close();
    QFile::remove(output);
    if (!QFile::rename(output + ".tmp", output))
        return fail("cannot write " + output);
    return 0;
}
