#include "references/DbfRecordChecks.h"

#include "core/ExceptionText.h"
#include "platform/dbf/DbfTable.h"

#include <QCryptographicHash>

#include <exception>

using platform::dbf::DbfTable;

bool BlankDbfRecord(const DbfTable &t)
{
    for (int i = 0; i < t.fieldCount(); ++i)
        for (const char c : t.rawView(i))
            if (c != ' ' && c != '\0')
                return false;
    return true;
}

void CheckDbfRecords(DbfTable &table, const std::function<bool(const DbfTable &)> &accepts,
                     const QStringList &keyFields, LoadRefusals &refusals)
{
    try {
        for (table.first(); !table.eof(); table.next()) {
            const QString shown = QStringLiteral("запись %1").arg(table.recNo());
            // A blank record is no record of the fund's, whatever the
            // filter: a file written wrong, or one a book without a key of
            // its own would take for a row.
            if (BlankDbfRecord(table)) {
                refusals.tried();
                refusals.refuse(shown, QStringLiteral("пустая запись"));
                continue;
            }
            if (accepts && !accepts(table))
                continue;
            refusals.tried();
            if (keyFields.isEmpty()) {
                QCryptographicHash digest(QCryptographicHash::Sha1);
                for (int i = 0; i < table.fieldCount(); ++i)
                    digest.addData(table.rawView(i));
                refusals.keyed(QString::fromLatin1(digest.result().toHex()), QString(), shown);
                continue;
            }
            QString key;
            if (!table.asString(keyFields.first()).trimmed().isEmpty())
                for (const QString &field : keyFields)
                    key += table.asString(field).trimmed() + QLatin1Char(' ');
            // The record's number, then its key by name: "запись 2, PRVD 7".
            const QString keyShown = table.asString(keyFields.first()).trimmed();
            refusals.keyed(key, keyFields.join(QStringLiteral(", ")),
                           keyShown.isEmpty() ? shown : shown + QStringLiteral(", ") + keyFields.first() + QLatin1Char(' ') + keyShown);
        }
    } catch (const std::exception &e) {
        refusals.unreadable(ExceptionMessage(e));
    }
}
