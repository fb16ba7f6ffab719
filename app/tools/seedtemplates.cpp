// vellor-seedtemplates [--templates DIR] [--backup DIR] [--main MAINDB] DATABASE [SERVER]
// Puts the built report templates (DIR/templates.tsv and its workbooks,
// made by vellor-buildtemplates) into a report-tables database: embedded, or
// through SERVER, as the account VELLOR_FB_USER (default SYSDBA) with
// VELLOR_FB_PASSWORD.
//
// Each seeded template is paired with the CAT rows of its code (KODALT,
// exact case); for a code the seed holds several times, also by name
// (NAMEFOLDER). Only then are collections looked at: an unpaired template is
// inserted into its collection (an SBR folder of level 1 found by name, or
// inserted), NPP in steps of 100. A
// paired row is changed only when its stored workbook cannot be read, and its
// old block is first written to DIR/<KODELMT>.tabf1 (backup folder, default
// the current folder). Readable workbooks, other columns and unpaired rows
// are never touched, so a second run changes nothing. All in one transaction.
//
// With --main, the document templates of the main database MAINDB (same
// server and account; DIR/protocols.tsv: speciality, name, file): each is
// inserted into DH_PATTERNS when no row has its speciality (KOD_PROFESSION);
// an existing row is never touched. One transaction of its own.
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/sheet/Workbook.h"
#include "platform/text/ProcessLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

#ifndef VELLOR_REPORT_TEMPLATES_DIR
#define VELLOR_REPORT_TEMPLATES_DIR ""
#endif

namespace {

struct SeedError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const QString &what) { throw SeedError(what.toStdString()); }

struct SeedTemplate
{
    QString code, name, collection;
    QByteArray block;
};

// A block no reader of ours can take is one the catalogue cannot open.
bool readable(const QByteArray &block)
{
    if (block.isEmpty())
        return false;
    platform::sheet::Workbook b;
    return b.ReadFromBlob(block);
}

constexpr qint64 kMaxListSize = 1 << 20;
constexpr qint64 kMaxBlockSize = 64 << 20;

QByteArray readFile(const QString &path, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Файл «%1» не открывается: %2").arg(path, f.errorString()));
    if (f.size() > limit)
        fail(QStringLiteral("Файл «%1» больше %2 байт").arg(path).arg(limit));
    return f.readAll();
}

QList<SeedTemplate> readTemplates(const QString &dir)
{
    const QDir folder(dir);
    const QString list = folder.filePath(QStringLiteral("templates.tsv"));
    QList<SeedTemplate> out;
    const QStringList lines = QString::fromUtf8(readFile(list, kMaxListSize)).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        if (f.size() != 4 || f[0].isEmpty() || f[0].size() > 20 || f[1].isEmpty() || f[1].size() > 140
            || f[2].isEmpty() || f[2].size() > 140 || f[3].contains(QLatin1Char('/')) || f[3].startsWith(QLatin1Char('.')))
            fail(QStringLiteral("Файл «%1», строка %2: ожидались код, название, сборник и файл").arg(list).arg(i + 1));
        SeedTemplate t{f[0], f[1], f[2], readFile(folder.filePath(f[3]), kMaxBlockSize)};
        if (!readable(t.block))
            fail(QStringLiteral("Шаблон «%1» (%2) не читается").arg(t.code, f[3]));
        out << t;
    }
    if (out.isEmpty())
        fail(QStringLiteral("В файле «%1» нет шаблонов").arg(list));
    return out;
}

struct SeedProtocol
{
    int speciality = 0;
    QString name;
    QByteArray block;
};

QList<SeedProtocol> readProtocols(const QString &dir)
{
    const QDir folder(dir);
    const QString list = folder.filePath(QStringLiteral("protocols.tsv"));
    QList<SeedProtocol> out;
    const QStringList lines = QString::fromUtf8(readFile(list, kMaxListSize)).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        bool ok = false;
        const int speciality = f.value(0).toInt(&ok);
        if (f.size() != 3 || !ok || speciality <= 0 || f[1].isEmpty() || f[1].size() > 150
            || f[2].contains(QLatin1Char('/')) || f[2].startsWith(QLatin1Char('.')))
            fail(QStringLiteral("Файл «%1», строка %2: ожидались специальность, название и файл").arg(list).arg(i + 1));
        SeedProtocol t{speciality, f[1], readFile(folder.filePath(f[2]), kMaxBlockSize)};
        if (!readable(t.block))
            fail(QStringLiteral("Шаблон документа «%1» (%2) не читается").arg(t.name, f[2]));
        out << t;
    }
    return out;
}

// Inserts each document template whose speciality has no row; the number inserted.
int seedMain(platform::db::Connection &db, const QList<SeedProtocol> &protocols)
{
    using platform::db::Params;
    int inserted = 0;
    for (const SeedProtocol &t : protocols) {
        if (db.scalar(QStringLiteral("select count(*) from DH_PATTERNS where KOD_PROFESSION = ?"), Params{t.speciality})
                .toInt()
            > 0)
            continue;
        const QVariant id = db.scalar(QStringLiteral("select F_ID from DH_PATTERNS_GEN_ID"));
        if (id.isNull())
            fail(QStringLiteral("Шаблон документа «%1» не добавлен").arg(t.name));
        db.execute(QStringLiteral("insert into DH_PATTERNS (ID_DH_PATTERNS, DISPLAY_NAME, KOD_PROFESSION, PATTERN_BLOB) "
                                  "values (?, ?, ?, ?)"),
                   Params{id.toInt(), t.name, t.speciality, t.block});
        ++inserted;
    }
    return inserted;
}

// Writes the old block where nothing is overwritten: <key>.tabf1, else
// <key>.1.tabf1 and so on.
QString backUp(const QString &dir, int key, const QByteArray &block)
{
    const QDir folder(dir);
    QString path = folder.filePath(QStringLiteral("%1.tabf1").arg(key));
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1.%2.tabf1").arg(key).arg(n));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(block) != block.size() || !f.commit())
        fail(QStringLiteral("Копия шаблона %1 не записана в «%2»: %3").arg(key).arg(path, f.errorString()));
    return path;
}

struct Counts
{
    int collections = 0, inserted = 0, replaced = 0, kept = 0;
};

Counts seed(platform::db::Connection &db, const QList<SeedTemplate> &templates, const QString &backupDir)
{
    using platform::db::Params;
    Counts counts;

    // Pairing comes first: a template the database already holds needs no
    // collection, so a collection a user renamed is not made again.
    QHash<QString, int> codeCount;
    for (const SeedTemplate &t : templates)
        ++codeCount[t.code];
    QList<const SeedTemplate *> unpaired;
    for (const SeedTemplate &t : templates) {
        // Firebird's "=" ignores trailing blanks; the code must match whole.
        const auto rows = db.query(QStringLiteral("select KODELMT, KODALT, NAMEFOLDER, TABF1 from CAT where KODALT = ?"),
                                   Params{t.code});
        bool paired = false;
        for (int i = 0; i < rows.rows.size(); ++i) {
            if (rows.value(i, QStringLiteral("KODALT")).toString() != t.code)
                continue;
            if (codeCount[t.code] > 1 && rows.value(i, QStringLiteral("NAMEFOLDER")).toString() != t.name)
                continue;
            paired = true;
            const int key = rows.value(i, QStringLiteral("KODELMT")).toInt();
            const QByteArray old = rows.value(i, QStringLiteral("TABF1")).toByteArray();
            if (readable(old)) {
                ++counts.kept;
                continue;
            }
            if (!old.isEmpty())
                backUp(backupDir, key, old);
            // Replaced only while it still holds the unreadable block read here.
            platform::db::writeEditedRow(db, platform::db::EditedRow(QStringLiteral("CAT"))
                                                 .key(QStringLiteral("KODELMT"), key)
                                                 .set(QStringLiteral("TABF1"), t.block,
                                                      rows.value(i, QStringLiteral("TABF1"))));
            ++counts.replaced;
        }
        if (!paired)
            unpaired << &t;
    }

    QHash<QString, int> folders;
    for (const SeedTemplate *t : unpaired) {
        if (folders.contains(t->collection))
            continue;
        const QVariant found = db.scalar(
            QStringLiteral("select first 1 KODFOLDER from SBR where NAMEFOLDER = ? and NLEVEL = 1 order by NPP"),
            Params{t->collection});
        if (!found.isNull()) {
            folders[t->collection] = found.toInt();
            continue;
        }
        const int npp = db.scalar(QStringLiteral("select coalesce(max(NPP), 0) + 100 from SBR")).toInt();
        folders[t->collection] =
            db.scalar(QStringLiteral("select KOD_FOLDER from INSERT_SBR(?, ?, 1, NULL, NULL, NULL, NULL)"),
                      Params{npp, t->collection})
                .toInt();
        ++counts.collections;
    }

    for (const SeedTemplate *t : unpaired) {
        const int folder = folders.value(t->collection);
        const int npp = db.scalar(QStringLiteral("select coalesce(max(NPP), 0) + 100 from CAT where KODFOLDER = ?"),
                                  Params{folder})
                            .toInt();
        const QVariant key = db.scalar(QStringLiteral("select KOD_ELMT from INSERT_CAT(?, ?, ?, ?, NULL)"),
                                       Params{npp, folder, t->name, t->code});
        if (key.isNull())
            fail(QStringLiteral("Шаблон «%1» не добавлен").arg(t->code));
        // The row just added holds no workbook yet.
        platform::db::writeEditedRow(db, platform::db::EditedRow(QStringLiteral("CAT"))
                                             .key(QStringLiteral("KODELMT"), key.toInt())
                                             .set(QStringLiteral("TABF1"), t->block, QVariant()));
        ++counts.inserted;
    }
    return counts;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::text::useUtf8Locale(); // Cyrillic paths in any locale
    QStringList args = app.arguments().mid(1);
    QString templatesDir = QStringLiteral(VELLOR_REPORT_TEMPLATES_DIR);
    QString backupDir = QDir::currentPath();
    QString mainDatabase;
    while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
        if (args[0] == QLatin1String("--templates"))
            templatesDir = args[1];
        else if (args[0] == QLatin1String("--backup"))
            backupDir = args[1];
        else if (args[0] == QLatin1String("--main"))
            mainDatabase = args[1];
        else
            break;
        args = args.mid(2);
    }
    if (args.isEmpty() || args.size() > 2 || args[0].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr,
                     "usage: vellor-seedtemplates [--templates DIR] [--backup DIR] [--main MAINDB] DATABASE [SERVER]\n");
        return 2;
    }
    platform::db::ConnectionParams params;
    params.database = args[0];
    if (args.size() == 2)
        params.server = args[1];
    if (qEnvironmentVariableIsSet("VELLOR_FB_USER"))
        params.user = qEnvironmentVariable("VELLOR_FB_USER");
    params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD");

    platform::db::Connection db(QStringLiteral("SEEDTEMPLATES"));
    platform::db::Connection mainDb(QStringLiteral("SEEDPROTOCOLS"));
    const auto rollBack = [&] {
        if (db.inTransaction())
            db.rollback();
        if (mainDb.inTransaction())
            mainDb.rollback();
    };
    try {
        const QList<SeedTemplate> templates = readTemplates(templatesDir);
        const QList<SeedProtocol> protocols = mainDatabase.isEmpty() ? QList<SeedProtocol>() : readProtocols(templatesDir);
        if (!QFileInfo(backupDir).isDir())
            fail(QStringLiteral("Папки для копий «%1» нет").arg(backupDir));
        db.connect(params);
        db.startTransaction();
        const Counts c = seed(db, templates, backupDir);
        db.commit();
        std::printf("Сборников добавлено: %d; шаблонов добавлено: %d, заменено: %d, оставлено: %d\n", c.collections,
                    c.inserted, c.replaced, c.kept);
        if (!mainDatabase.isEmpty()) {
            platform::db::ConnectionParams mainParams = params;
            mainParams.database = mainDatabase;
            mainDb.connect(mainParams);
            mainDb.startTransaction();
            const int inserted = seedMain(mainDb, protocols);
            mainDb.commit();
            std::printf("Шаблонов документов добавлено: %d\n", inserted);
        }
    } catch (const SeedError &e) {
        rollBack();
        std::fprintf(stderr, "vellor-seedtemplates: %s\n", e.what());
        return 1;
    } catch (const platform::db::Error &e) {
        rollBack();
        std::fprintf(stderr, "vellor-seedtemplates: %s\n", e.what());
        return 1;
    }
    return 0;
}
