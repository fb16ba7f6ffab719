// Compares the databases built from the reference scripts with the expected
// catalogue files in catalogue/*.txt, one test per file.
//
// A file lists objects, one a line ("#" starts a comment). "DATABASE SCRIPTT"
// at the top makes the file describe the report-tables database; the default
// is the main database. Lines:
//   DOMAIN name type NULL|NOT NULL [DEFAULT value]
//   GENERATOR name
//   EXCEPTION name [message]
//   TABLE name                 -- its columns must be exactly the COLUMN lines
//   COLUMN table position name domain|- type NULL|NOT NULL [DEFAULT value]
//   PRIMARY_KEY table name|- col,col
//   INDEX table name col,col [UNIQUE]
//   PROCEDURE name             -- its parameters must be exactly the PARAM lines
//   PARAM procedure IN|OUT position name type
//   TRIGGER name table BEFORE|AFTER INSERT|UPDATE|DELETE position
// Types are written as in the script: INTEGER, VARCHAR(30), NUMERIC(13,2),
// BLOB SUB_TYPE 0 (without the segment size), ...

#include "MainSchemaTest.h"

#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using platform::db::Connection;
using platform::db::Params;

namespace {

// Turns each expected catalogue file into a test that builds a Firebird database from a script and
// compares the two as plain text lines. The file is read in full first, because it also chooses
// the script. Reader then looks up each object the file names in the RDB$ system tables and writes
// it in the file's own notation, with helpers for types, defaults and nullability. The lines are
// compared as sets in both directions, so spelling and spacing must match exactly while order does
// not matter. Objects that the file does not name are not reported.
QString catalogueDir()
{
    return QStringLiteral(VELLOR_SCHEMA_CATALOGUE_DIR);
}

std::vector<std::string> catalogueFiles()
{
    std::vector<std::string> names;
    const QStringList files = QDir(catalogueDir()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        names.push_back(QFileInfo(f).completeBaseName().toStdString());
    return names;
}

// Reads six neighbouring columns starting at index at, in the order of kFieldCols. The result has
// to be spelled as in the catalogue files, since it is compared as text.
QString typeText(const platform::db::Row &r, int at)
{
    // at: RDB$FIELD_TYPE, SUB_TYPE, LENGTH, PRECISION, SCALE, CHARACTER_LENGTH
    const int type = r.at(at).toInt();
    const int subType = r.at(at + 1).toInt();
    const int precision = r.at(at + 3).toInt();
    // Firebird stores the scale as a negative number: precision 13 with scale -2 becomes
    // NUMERIC(13,2).
    const int scale = -r.at(at + 4).toInt();
    // The plain length counts bytes, so VARCHAR(30) in a four-byte character set would read as
    // 120. The character count is preferred, and the byte length serves only when that is null.
    const int chars = r.at(at + 5).isNull() ? r.at(at + 2).toInt() : r.at(at + 5).toInt();
    // Exact decimals are stored as scaled integers, so this must come before the switch, which
    // would call them SMALLINT, INTEGER or BIGINT. A scale without a subtype is written as
    // NUMERIC.
    if ((type == 7 || type == 8 || type == 16) && (subType == 1 || subType == 2 || scale != 0))
        return QStringLiteral("%1(%2,%3)").arg(subType == 2 ? "DECIMAL" : "NUMERIC").arg(precision).arg(scale);
    switch (type) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 16: return QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1)").arg(chars);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(chars);
    case 261: return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    // An unlisted type still yields a text with its number, which then shows up in the mismatch
    // report.
    default: return QStringLiteral("TYPE%1").arg(type);
    }
}

// The system tables keep the default as source text with its keyword, so "DEFAULT 0" becomes "0".
// A null source gives an empty string, which callers take as no default.
QString defaultText(const QVariant &source)
{
    QString s = source.toString().trimmed();
    if (s.startsWith(QStringLiteral("DEFAULT"), Qt::CaseInsensitive))
        s = s.mid(7).trimmed();
    return s;
}

// Writes the tail shared by DOMAIN and COLUMN lines, such as "NOT NULL DEFAULT 0"; an empty
// default adds nothing.
QString nullText(bool notNull, const QString &dflt)
{
    QString s = notNull ? QStringLiteral("NOT NULL") : QStringLiteral("NULL");
    if (!dflt.isEmpty())
        s += QStringLiteral(" DEFAULT ") + dflt;
    return s;
}

// The order is bound to the offsets in typeText, and the count to the row indexes in Reader's
// queries. A query that inserts this list must give RDB$FIELDS the alias F.
const char *kFieldCols = "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_PRECISION, "
                         "F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH";

// The catalogue lines of the objects an expected file names, as the database has them.
class Reader {
public:
    // Keeps only a reference, so the connection must outlive the reader.
    explicit Reader(Connection &db) : db_(db) {}

    // An absent domain gives an empty list, so the expected line ends up among the missing ones;
    // the other lookups do the same. The type takes columns 0 to 5, which puts the null flag at 6
    // and the default at 7. A null flag that is itself null converts to 0 and reads as nullable.
    QStringList domain(const QString &name)
    {
        const auto q = db_.query(QStringLiteral("SELECT %1, F.RDB$NULL_FLAG, F.RDB$DEFAULT_SOURCE FROM RDB$FIELDS F "
                                                "WHERE F.RDB$FIELD_NAME = ?").arg(kFieldCols), {name});
        if (q.rows.isEmpty())
            return {};
        const auto &r = q.rows.first();
        return {QStringLiteral("DOMAIN %1 %2 %3").arg(name, typeText(r, 0),
                                                       nullText(r.at(6).toInt() == 1, defaultText(r.at(7))))};
    }

    QStringList generator(const QString &name)
    {
        return exists("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?", name)
                   ? QStringList{QStringLiteral("GENERATOR ") + name} : QStringList{};
    }

    QStringList exception(const QString &name)
    {
        const auto q = db_.query(QStringLiteral("SELECT RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?"), {name});
        if (q.rows.isEmpty())
            return {};
        // The square brackets are part of the line and stay even around an empty message. Both
        // values go into one arg call, so a percent sign followed by a digit in the message is not
        // taken for a placeholder.
        return {QStringLiteral("EXCEPTION %1 [%2]").arg(name, q.rows.first().at(0).toString())};
    }

    // Returns the TABLE line together with a COLUMN line for every column, so a column the file
    // leaves out is reported as unexpected.
    QStringList table(const QString &name)
    {
        if (!exists("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", name))
            return {};
        QStringList out{QStringLiteral("TABLE ") + name};
        const auto q = db_.query(
            QStringLiteral("SELECT RF.RDB$FIELD_NAME, RF.RDB$FIELD_SOURCE, %1, "
                           "RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE "
                           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                           "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION").arg(kFieldCols),
            {name});
        // Positions are counted from 1 in the order of the stored ones, so gaps left in the stored
        // numbers do not show.
        int pos = 0;
        for (const auto &r : q.rows) {
            const QString source = r.at(1).toString().trimmed();
            // A column declared without a domain gets a generated one named RDB$ and a number.
            // That number depends on the order of creation, so it is written as a dash.
            const QString domain = source.startsWith(QStringLiteral("RDB$")) ? QStringLiteral("-") : source;
            // The column's own default comes first and the domain's fills in when there is none.
            // For NOT NULL either of the two is enough.
            QString dflt = defaultText(r.at(10));
            if (dflt.isEmpty())
                dflt = defaultText(r.at(11));
            const bool notNull = r.at(8).toInt() == 1 || r.at(9).toInt() == 1;
            out << QStringLiteral("COLUMN %1 %2 %3 %4 %5 %6")
                       .arg(name).arg(++pos).arg(r.at(0).toString().trimmed(), domain, typeText(r, 2),
                                                  nullText(notNull, dflt));
        }
        return out;
    }

    QStringList primaryKey(const QString &table)
    {
        const auto q = db_.query(QStringLiteral(
            "SELECT RC.RDB$CONSTRAINT_NAME, S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC "
            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
            "WHERE RC.RDB$RELATION_NAME = ? AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
            "ORDER BY S.RDB$FIELD_POSITION"), {table});
        if (q.rows.isEmpty())
            return {};
        QString name = q.rows.first().at(0).toString().trimmed();
        // Firebird names an unnamed constraint INTEG_ and a running number, which may differ
        // between builds, hence the dash.
        if (name.startsWith(QStringLiteral("INTEG_")))
            name = QStringLiteral("-");
        QStringList cols;
        for (const auto &r : q.rows)
            cols << r.at(1).toString().trimmed();
        return {QStringLiteral("PRIMARY_KEY %1 %2 %3").arg(table, name, cols.join(','))};
    }

    // Both names must match, so an index of that name on another table counts as absent. Columns
    // are joined in key order, since A,B and B,A are different indexes.
    QStringList index(const QString &table, const QString &name)
    {
        const auto q = db_.query(QStringLiteral(
            "SELECT I.RDB$UNIQUE_FLAG, S.RDB$FIELD_NAME FROM RDB$INDICES I "
            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
            "WHERE I.RDB$INDEX_NAME = ? AND I.RDB$RELATION_NAME = ? ORDER BY S.RDB$FIELD_POSITION"),
            {name, table});
        if (q.rows.isEmpty())
            return {};
        QStringList cols;
        for (const auto &r : q.rows)
            cols << r.at(1).toString().trimmed();
        QString line = QStringLiteral("INDEX %1 %2 %3").arg(table, name, cols.join(','));
        if (q.rows.first().at(0).toInt() == 1)
            line += QStringLiteral(" UNIQUE");
        return {line};
    }

    QStringList procedure(const QString &name)
    {
        if (!exists("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?", name))
            return {};
        QStringList out{QStringLiteral("PROCEDURE ") + name};
        const auto q = db_.query(
            QStringLiteral("SELECT P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, P.RDB$PARAMETER_NAME, %1 "
                           "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                           "WHERE P.RDB$PROCEDURE_NAME = ? AND P.RDB$PACKAGE_NAME IS NULL "
                           "ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER").arg(kFieldCols),
            {name});
        // Parameter type 0 is an input, anything else an output. The number is printed as stored,
        // not recounted as for columns, and the type begins at column 3.
        for (const auto &r : q.rows)
            out << QStringLiteral("PARAM %1 %2 %3 %4 %5")
                       .arg(name, r.at(0).toInt() == 0 ? QStringLiteral("IN") : QStringLiteral("OUT"))
                       .arg(r.at(1).toInt()).arg(r.at(2).toString().trimmed(), typeText(r, 3));
        return out;
    }

    QStringList trigger(const QString &name)
    {
        const auto q = db_.query(QStringLiteral(
            "SELECT RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE FROM RDB$TRIGGERS "
            "WHERE RDB$TRIGGER_NAME = ?"), {name});
        if (q.rows.isEmpty())
            return {};
        const auto &r = q.rows.first();
        // The trigger type is the index here, so 3 gives BEFORE UPDATE. Triggers for several
        // events or for the database have codes outside 1 to 6 and are written as a question mark
        // instead of reading past the array.
        static const char *kTypes[] = {"?", "BEFORE INSERT", "AFTER INSERT", "BEFORE UPDATE",
                                       "AFTER UPDATE", "BEFORE DELETE", "AFTER DELETE"};
        const int t = r.at(1).toInt();
        return {QStringLiteral("TRIGGER %1 %2 %3 %4").arg(name, r.at(0).toString().trimmed(),
                                                          QString::fromLatin1(t >= 1 && t <= 6 ? kTypes[t] : "?"))
                    .arg(r.at(2).toInt())};
    }

private:
    // The statement needs exactly one placeholder, for the name; whether a row comes back is all
    // that counts.
    bool exists(const char *sql, const QString &name)
    {
        return !db_.query(QString::fromLatin1(sql), {name}).rows.isEmpty();
    }

    Connection &db_;
};

// The parameter is a catalogue file's name without .txt.
class CatalogueTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CatalogueTest, DatabaseMatchesExpectedCatalogue)
{
    QFile f(catalogueDir() + QLatin1Char('/') + QString::fromStdString(GetParam()) + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QString script = schema::testing::mainScript();
    QStringList expected;
    for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
        // Drops the carriage return of files saved with Windows line ends, which would otherwise
        // make every line differ.
        line.remove('\r');
        // A comment must start in the first column; an indented one is kept and later fails as an
        // unknown line.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // Only sets the script, so the line itself is never compared. A name other than SCRIPTT
        // selects the main script, and with several such lines the last one counts.
        if (line.startsWith(QStringLiteral("DATABASE "))) {
            script = line.mid(9).trimmed() == QStringLiteral("SCRIPTT") ? QStringLiteral(VELLOR_SCRIPTT_PATH)
                                                                         : schema::testing::mainScript();
            continue;
        }
        expected << line;
    }

    // Declared before the connection, so it is destroyed after it and the database is not removed
    // while still connected through db.
    platform::db::testing::TestDatabase database(script);
    Connection db(QStringLiteral("CATALOGUE"));
    db.connect(database.params());
    Reader reader(db);

    QStringList actual;
    for (const QString &line : std::as_const(expected)) {
        // Words are parted by single spaces, and a doubled space shifts the names. value() gives
        // an empty string for a word that is not there, so a short line finds nothing instead of
        // failing an index check.
        const QStringList w = line.split(' ');
        const QString &kind = w.at(0);
        if (kind == QStringLiteral("DOMAIN"))
            actual << reader.domain(w.value(1));
        else if (kind == QStringLiteral("GENERATOR"))
            actual << reader.generator(w.value(1));
        else if (kind == QStringLiteral("EXCEPTION"))
            actual << reader.exception(w.value(1));
        else if (kind == QStringLiteral("TABLE"))
            actual << reader.table(w.value(1));
        else if (kind == QStringLiteral("PRIMARY_KEY"))
            actual << reader.primaryKey(w.value(1));
        else if (kind == QStringLiteral("INDEX"))
            actual << reader.index(w.value(1), w.value(2));
        else if (kind == QStringLiteral("PROCEDURE"))
            actual << reader.procedure(w.value(1));
        else if (kind == QStringLiteral("TRIGGER"))
            actual << reader.trigger(w.value(1));
        else if (kind != QStringLiteral("COLUMN") && kind != QStringLiteral("PARAM"))
            ADD_FAILURE() << "unknown catalogue line: " << line.toStdString();
    }

    // Sets provide the sorted input set_difference needs and fold repeated lines into one. An
    // object that differs in one detail appears in both reports: a column expected as NULL but
    // built as NOT NULL is missing in one form and unexpected in the other.
    const std::set<QString> want(expected.begin(), expected.end());
    const std::set<QString> have(actual.begin(), actual.end());
    QStringList missing, unexpected;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(unexpected));
    EXPECT_TRUE(missing.isEmpty()) << "expected but not in the database:\n" << missing.join('\n').toStdString();
    EXPECT_TRUE(unexpected.isEmpty()) << "in the database but not expected:\n" << unexpected.join('\n').toStdString();
}

// GoogleTest accepts only letters, digits and underscores in these names, so main-tables becomes
// main_tables. Names must stay unique after that: a-b.txt and a_b.txt would clash.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueTest, ::testing::ValuesIn(catalogueFiles()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
