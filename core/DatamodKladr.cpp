// KLADR reload: settlements and streets from the classifier's DBF files.
// The delete and every insert run in one transaction, committed only after
// the last record, so a file that breaks off half-way (or a row the
// database refuses) leaves the old classifier in place for everyone.
#include "core/TDatamod.h"

#include "core/ExceptionText.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"

#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <optional>

using platform::db::Params;
using platform::db::Statement;
using platform::db::TransactionGuard;
using platform::dbf::DbfTable;

namespace {

// Replaces the contents of a classifier table with the current records of a DBF file. Both public
// methods pass a KladrLoad to reloadKladr, so the settlements and the streets go through the same
// steps and differ only in SQL, field list, sign position, texts and the treatment of the progress
// bar after an error. The outcome is told twice: to the user in a message box and to the caller as
// a bool.
const QString kMessageCaption = QStringLiteral("Сообщение");
constexpr int kBatchSize = 1000;

// What differs between the two loads. The order of dbfFields must match the parameters of
// insertSql, since the values are bound by position.
struct KladrLoad
{
    QString deleteSql;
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
        QStringLiteral("DELETE FROM KLADR"),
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
        QStringLiteral("DELETE FROM KLADRS"),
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
    // Qt stacks override cursors, so each set needs exactly one restore. The flag lets the routine
    // restore early, before a message box, and turns the destructor's later call into a no-op.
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

// The progress bar is optional; a null pointer simply means no display.
void repaint(TDatamod::ProgressBar *progress)
{
    if (progress)
        progress->Repaint();
}

bool reloadKladr(platform::db::Connection &connection, const KladrLoad &load, const QString &fileName,
                 TDatamod::ProgressBar *progress)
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
        // Field names are resolved to column indexes before the transaction starts, so a file
        // lacking a field is turned down before the DELETE runs.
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
        Statement(guard.transaction(), load.deleteSql).execute();
        Statement insert(guard.transaction(), load.insertSql);
        insert.prepare();
        int batch = 0;
        for (table.first(); !table.eof(); table.next()) {
            // Only records whose two sign characters are 00 are loaded. For settlements the
            // position is 11: CODE 0100000100000 passes, while 0100000100051 has 51 there and is
            // skipped. A CODE too short to hold the sign is skipped as well.
            if (table.asString(codeColumn).mid(load.signPosition, 2) != QLatin1String("00"))
                continue;
            Params params;
            for (int column : columns)
                params.append(table.asString(column));
            insert.execute(params);
            // The bar moves once per 1000 inserted rows, skipped records not counted: 2500 inserts
            // give two steps. The total is not worked out beforehand, so a full bar starts again
            // from 0.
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
        table.close();
        guard.commit();
        // Restored here rather than by the destructor, which would run only after the user has
        // closed the box.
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
    // Set for the streets only; a failed settlements load leaves the bar where it stopped.
    if (progress && load.resetProgressOnError)
        progress->SetPosition(0);
    platform::ui::error(load.errorSentence + QLatin1Char('\n') + failKind + QLatin1Char('\n') + failMessage);
    return false;
}

} // namespace

bool TDatamod::LoadKLADRFromDBF(const QString &fileName, ProgressBar *progress)
{
    return reloadKladr(SQLConnection1, settlements(), fileName, progress);
}

bool TDatamod::LoadKLADRStreetsFromDBF(const QString &fileName, ProgressBar *progress)
{
    // The open street list is closed before its table is emptied and refilled. It stays closed
    // whether the load succeeds or fails.
    if (auto *streetList = dataSet(QStringLiteral("FcdsStreetKLADR")); streetList && streetList->Active())
        streetList->Close();
    return reloadKladr(SQLConnection1, streets(), fileName, progress);
}
