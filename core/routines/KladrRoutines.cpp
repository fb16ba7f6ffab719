// KLADR reload: settlements and streets from the classifier's DBF files.
// Only what changed is written: a record the table already holds as it is
// stays, a changed or new one is inserted (the old row of its code deleted
// first), rows the file no longer has are deleted. Every write runs in one
// transaction, committed only after the last record, so a file that breaks
// off half-way (or a row the database refuses) leaves the old classifier in
// place for everyone. When rows were deleted, the routine reads the table
// once more itself, so the old versions are collected within its own work
// and not by the next reader.
#include "core/routines/KladrRoutines.h"

#include "core/TDatamod.h"

#include "core/ExceptionText.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QCursor>
#include <QGuiApplication>

#include <optional>

using platform::db::Params;
using platform::db::Statement;
using platform::db::Transaction;
using platform::db::TransactionGuard;
using platform::dbf::DbfTable;

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");
constexpr int kBatchSize = 1000;

struct KladrLoad
{
    QString table;
    QString columns;        // the insert's columns, in the order of its parameters
    QString insertSql;
    QStringList dbfFields;  // in the order of the insert's parameters
    int signPosition;       // 0-based position of the actuality sign in CODE
    QString successText;
    QString errorSentence;
    bool resetProgressOnError;
};

const KladrLoad &settlements()
{
    static const KladrLoad load{
        QStringLiteral("KLADR"),
        QStringLiteral("DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, OCATD, STATUS_KLADR"),
        QStringLiteral("insert into KLADR (DISPLAY_NAME, SOCR, CODE, INDEX_KLADR, GNINMB, UNO, OCATD, "
                       "STATUS_KLADR) values (:P_DISPLAY_NAME, :P_SOCR, :P_CODE, :P_INDEX_KLADR, :P_GNINMB, "
                       ":P_UNO, :P_OCATD, :P_STATUS_KLADR)"),
        {QStringLiteral("NAME"), QStringLiteral("SOCR"), QStringLiteral("CODE"), QStringLiteral("INDEX"),
         QStringLiteral("GNINMB"), QStringLiteral("UNO"), QStringLiteral("OCATD"), QStringLiteral("STATUS")},
        11,
        QStringLiteral("Успешное завершение загрузки таблицы населенных пунктов КЛАДР."),
        QStringLiteral("Ошибка при обновлении таблицы населенных пунктов КЛАДР"),
        false};
    return load;
}

const KladrLoad &streets()
{
    static const KladrLoad load{
        QStringLiteral("KLADRS"),
        QStringLiteral("DISPLAY_NAME, SOCR, CODE"),
        QStringLiteral("insert into KLADRS (DISPLAY_NAME, SOCR, CODE) values (:P_DISPLAY_NAME, :P_SOCR, :P_CODE)"),
        {QStringLiteral("NAME"), QStringLiteral("SOCR"), QStringLiteral("CODE")},
        15,
        QStringLiteral("Успешное завершение обновления таблицы улиц КЛАДР.\n\nНажмите кнопку ОК для загрузки улиц."),
        QStringLiteral("Ошибка при обновлении таблицы улиц КЛАДР"),
        true};
    return load;
}

// The hourglass for the routine's length; restored on every way out.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (m_active) {
            QGuiApplication::restoreOverrideCursor();
            m_active = false;
        }
    }

private:
    bool m_active = true;
};

// A row's values as one text: equal texts, equal rows.
QString contentKey(const QStringList &values)
{
    return values.join(QChar(0x1F));
}

QString contentKey(const platform::db::Row &row, int from)
{
    QStringList values;
    for (int i = from; i < row.size(); ++i)
        values << (row.at(i).isNull() ? QString(QChar(0x1E)) : row.at(i).toString());
    return contentKey(values);
}

// What the table holds: its rows by content and by code, with their
// record keys, read in the reload's own transaction.
struct CurrentRows
{
    QHash<QString, QVector<QByteArray>> byContent;
    QHash<QString, QVector<QByteArray>> byCode;
    QSet<QByteArray> gone;  // deleted (or about to be) already

    // A record key of an untouched row with that content, removed from the
    // set (the row stays as it is); empty when there is none.
    QByteArray keep(const QString &content)
    {
        auto it = byContent.find(content);
        while (it != byContent.end() && !it->isEmpty()) {
            const QByteArray key = it->takeLast();
            if (!gone.contains(key)) {
                gone.insert(key);  // kept: neither deleted nor kept again
                return key;
            }
        }
        return {};
    }
};

void repaint(KladrRoutines::ProgressBar *progress)
{
    if (progress)
        progress->Repaint();
}

bool reloadKladr(platform::db::Connection &connection, const KladrLoad &load, const QString &fileName,
                 KladrRoutines::ProgressBar *progress)
{
    WaitCursor cursor;
    QString failKind;
    QString failMessage;
    try {
        DbfTable table;
        const QFileInfo info(fileName);
        table.setDatabaseName(info.path());
        table.setTableName(info.fileName());
        table.open(DbfTable::Access::ReadOnly, DbfTable::Share::Shared);
        QList<int> columns;
        for (const QString &name : load.dbfFields) {
            const int index = table.fieldIndex(name);
            if (index < 0)
                throw platform::dbf::DbfError(platform::dbf::DbfErrorKind::Field,
                                              QStringLiteral("Поле '%1' не найдено").arg(name));
            columns << index;
        }
        const int codeColumn = table.fieldIndex(QStringLiteral("CODE"));
        repaint(progress);

        TransactionGuard guard(connection);
        Transaction &tra = guard.transaction();
        const int codeIndex = int(load.dbfFields.indexOf(QStringLiteral("CODE")));
        CurrentRows current;
        {
            Statement read(tra, QStringLiteral("select RDB$DB_KEY, %1 from %2").arg(load.columns, load.table));
            read.execute();
            platform::db::Row row;
            while (read.fetch(row)) {
                const QByteArray key = row.at(0).toByteArray();
                current.byContent[contentKey(row, 1)].append(key);
                current.byCode[row.at(1 + codeIndex).toString()].append(key);
            }
        }
        Statement remove(tra, QStringLiteral("delete from %1 where RDB$DB_KEY = CAST(? AS CHAR(8) CHARACTER SET OCTETS)")
                                  .arg(load.table));
        int deleted = 0;
        const auto removeRow = [&](const QByteArray &key) {
            remove.execute(Params{key});
            ++deleted;
        };
        Statement insert(tra, load.insertSql);
        insert.prepare();
        int batch = 0;
        QStringList values;
        for (table.first(); !table.eof(); table.next()) {
            if (table.asString(codeColumn).mid(load.signPosition, 2) != QLatin1String("00"))
                continue;
            values.clear();
            for (int column : columns)
                values << table.asString(column);
            if (current.keep(contentKey(values)).isEmpty()) {
                // A changed row: the old one of its code goes first, so a
                // unique code never meets itself.
                for (const QByteArray &old : current.byCode.value(values.at(codeIndex)))
                    if (!current.gone.contains(old)) {
                        current.gone.insert(old);
                        removeRow(old);
                    }
                Params params;
                for (const QString &v : values)
                    params.append(v);
                insert.execute(params);
            }
            if (++batch == kBatchSize) {
                if (progress) {
                    if (progress->Position() >= progress->Max())
                        progress->SetPosition(0);
                    progress->StepIt();
                    progress->Repaint();
                }
                batch = 0;
            }
        }
        // Rows the file no longer has.
        for (auto it = current.byContent.cbegin(); it != current.byContent.cend(); ++it)
            for (const QByteArray &key : it.value())
                if (!current.gone.contains(key)) {
                    current.gone.insert(key);
                    removeRow(key);
                }
        table.close();
        guard.commit();
        if (deleted > 0) {
            // The old versions are collected by the first full read: ours.
            repaint(progress);
            connection.scalar(QStringLiteral("select count(*) from %1").arg(load.table));
        }
        cursor.restore();
        if (progress) {
            progress->SetPosition(progress->Max());
            progress->Repaint();
        }
        platform::ui::information(load.successText, kMessageCaption);
        if (progress) {
            progress->SetPosition(0);
            progress->Repaint();
        }
        return true;
    } catch (const std::exception &e) {
        // Any failure, of the file, the database or anything else, ends in
        // the box: nothing may leave through the caller's event handler.
        failKind = ExceptionKindName(e);
        failMessage = ExceptionMessage(e);
    }
    cursor.restore();
    if (progress && load.resetProgressOnError)
        progress->SetPosition(0);
    platform::ui::error(load.errorSentence + QLatin1Char('\n') + failKind + QLatin1Char('\n') + failMessage);
    return false;
}

} // namespace

bool KladrRoutines::LoadKLADRFromDBF(const QString &fileName, ProgressBar *progress)
{
    return reloadKladr(m_dm.SQLConnection1, settlements(), fileName, progress);
}

bool KladrRoutines::LoadKLADRStreetsFromDBF(const QString &fileName, ProgressBar *progress)
{
    if (auto *streetList = m_dm.dataSet(QStringLiteral("FcdsStreetKLADR")); streetList && streetList->Active())
        streetList->Close();
    return reloadKladr(m_dm.SQLConnection1, streets(), fileName, progress);
}
