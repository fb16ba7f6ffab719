#include "reports/ReportWriteBacks.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportSheetLoads.h"
#include "reports/ReportTable.h"

#include <QDate>

#include <algorithm>
#include <optional>

using platform::db::Params;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace reports {

int FieldMapColumn(const Workbook &book, const QString &part)
{
    int found = 0;
    const int last = std::max(book.LastColForRow(LastHeadRow), book.LastColForRow(31));
    for (int c = 1; c <= last; ++c)
        if (book.TextRC(31, c).contains(part))
            found = c;
    return found;
}

bool CopyRequestRow(Workbook &book, const std::function<void()> &fitSelectedRows)
{
    if (CurrentTableCode != QStringLiteral("ЗАЯВКА") || !book.EnableProtection())
        return false;
    book.SetEnableProtection(false);
    const int row = book.ActiveRow();
    const int col = book.ActiveCol();
    if (book.SelStartRow() == book.SelEndRow() && book.SelStartCol() == book.SelEndCol())
        book.SetSelection(row, col, row, col);
    book.EditInsert(sheet::kShiftRows);
    const int inserted = book.SelStartRow();
    const int lastCol = book.LastColForRow(inserted + 1);
    if (lastCol >= 2)
        book.CopyRange(inserted, 2, inserted, lastCol, nullptr, 0, inserted + 1, 2, inserted + 1, lastCol);
    book.SetTextRC(inserted, 1, QStringLiteral("1"));
    // The inserted row moved every row below it: the whole body is fitted.
    if (fitSelectedRows && book.LastRow() > LastHeadRow) {
        book.SetSelection(LastHeadRow + 1, 2, book.LastRow(), std::max(2, book.LastCol()));
        fitSelectedRows();
    }
    book.SetSelection(inserted, col, inserted, col);
    book.SetActiveCell(inserted, col);
    book.SetEnableProtection(true);
    return true;
}

void DeleteRequestRowOrFillStages(TDatamod &datamod, Workbook &book, const ReportProgress &progress)
{
    if (CurrentTableCode == QStringLiteral("ЗАЯВКА") && book.TextRC(book.ActiveRow(), 1) == QLatin1String("1")) {
        book.SetEnableProtection(false);
        book.EditDelete(sheet::kShiftRows);
        book.SetEnableProtection(true);
    }
    if (book.TextRC(50, 2) != QLatin1String("SP"))
        return;
    // The patient key by its row-31 name, as the write-backs find theirs;
    // the list's column F holds the gender code.
    int idpCol = FieldMapColumn(book, QStringLiteral("IDP"));
    if (idpCol == 0)
        idpCol = 6;
    const QDate yearStart(QDate::currentDate().year(), 1, 1);
    ProgressRun bar(progress, book.LastRow() - LastHeadRow);
    for (int r = book.LastRow(); r >= LastHeadRow + 1; --r) {
        bar.step();
        const QString key = book.TextRC(r, idpCol).trimmed();
        bool ok = false;
        const int idp = key.toInt(&ok);
        if (!ok)
            continue;
        const auto cards = datamod.SQLConnection1.query(
            QStringLiteral("select IDP,DAT_B_DD,DAT_E_DD,DD_STAGE from PAT_KARTA_DD where IDP=:PIDP and DAT_B_DD >= "
                           ":PSTART"),
            {{QStringLiteral("PIDP"), idp}, {QStringLiteral("PSTART"), yearStart}});
        if (cards.rows.isEmpty())
            continue;
        const auto text = [](const QVariant &v) {
            if (v.isNull())
                return QString();
            if (v.typeId() == QMetaType::QDate)
                return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
            return v.toString();
        };
        const auto &card = cards.rows.first();
        book.SetTextRC(r, 20, text(card.at(3)));
        book.SetTextRC(r, 21, text(card.at(1)));
        book.SetTextRC(r, 22, text(card.at(2)));
    }
}

bool WriteBackAllowed() { return CurrentUser.PAT_EDIT; }

namespace {

std::optional<WriteBack> refused()
{
    if (WriteBackAllowed())
        return std::nullopt;
    return WriteBack{false, 0, platform::ui::warningBox(QStringLiteral("Недостаточно прав для изменения данных пациентов"))};
}

int cellInteger(const Workbook &book, int row, int col)
{
    const QString t = book.TextRC(row, col).trimmed();
    bool ok = false;
    const double v = t.isEmpty() ? book.NumberRC(row, col) : QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!t.isEmpty() && !ok)
        return CellInteger(t);  // throws the conversion error
    return int(v);
}

// A cell as a value: an integer, NULL when empty; nothing for a text.
std::optional<QVariant> cellAsRead(const Workbook &book, int row, int col)
{
    QString t = book.TextRC(row, col).trimmed();
    if (t.isEmpty())
        return book.TypeRC(row, col) == platform::sheet::kTypeNumber ? QVariant(int(book.NumberRC(row, col)))
                                                                     : QVariant();
    bool ok = false;
    const double v = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return QVariant(int(v));
}

// The kept values: "KIND:sheet:key" -> the value as read.
const char *const kReadValues = "vellorReadBackValues";

QString entryName(const char *kind, int sheet, int key)
{
    return QStringLiteral("%1:%2:%3").arg(QLatin1String(kind)).arg(sheet).arg(key);
}

struct ListColumns
{
    const char *kind;   // the key's row-31 name
    const char *value;  // the written column's
};
const ListColumns kListColumns[] = {{"IDP", "DISTRICT_KOD"}, {"IDD", "CASE_KOD"}};

// Runs the rows in one transaction: `write` says false for a row left as
// changed elsewhere. A failure ends the command with the error box and
// nothing written.
WriteBack eachBodyRow(TDatamod &datamod, const Workbook &book, const std::function<bool(int row)> &write)
{
    int left = 0;
    try {
        platform::db::TransactionGuard guard(datamod.SQLConnection1);
        for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r)
            if (!write(r))
                ++left;
        guard.commit();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const platform::db::Error *>(&e);
        return {false, 0, platform::ui::errorBox(db ? db->message() : QString::fromUtf8(e.what()))};
    }
    QString text = QStringLiteral("Успешное завершение процедуры");
    if (left > 0)
        text += QStringLiteral("\nИзменены или удалены другим пользователем и не записаны: %1").arg(left);
    return {true, left, platform::ui::informationBox(text)};
}

// One write-back's rows: the value each row's key held as read, and what
// this run stored, which the kept values take once it is committed.
class RowsAsRead
{
public:
    RowsAsRead(Workbook &book, const char *kind) : book_(book), kind_(kind), sheet_(book.Sheet())
    {
        current_ = book.property(kReadValues).toMap();
    }
    // The value the key held as read; nothing when the list did not read it.
    std::optional<QVariant> read(int key) const
    {
        const auto it = current_.constFind(entryName(kind_, sheet_, key));
        if (it == current_.constEnd())
            return std::nullopt;
        return *it;
    }
    void stored(int key, const QVariant &value) { current_.insert(entryName(kind_, sheet_, key), value); }
    void keep() { book_.setProperty(kReadValues, current_); }

private:
    Workbook &book_;
    const char *kind_;
    int sheet_;
    QVariantMap current_;
};

// The WHERE of one row's derived write: its key (:P_KEY) and, where the
// value as read is known, the column still holding it.
QString whereAsRead(const QString &key, const QString &column, const std::optional<QVariant> &read, Params &params)
{
    QString where = key + QStringLiteral(" = :P_KEY");
    if (read) {
        where += QStringLiteral(" AND ") + column + QStringLiteral(" IS NOT DISTINCT FROM :P_READ");
        params.set(QStringLiteral("P_READ"), *read);
    }
    return where;
}

} // namespace

void KeepReadValues(Workbook &book)
{
    const int sheet = book.Sheet();
    QVariantMap values = book.property(kReadValues).toMap();
    for (auto it = values.begin(); it != values.end();)
        it = it.key().section(QLatin1Char(':'), 1, 1) == QString::number(sheet) ? values.erase(it) : std::next(it);
    for (const ListColumns &list : kListColumns) {
        const int keyCol = FieldMapColumn(book, QString::fromLatin1(list.kind));
        const int valueCol = FieldMapColumn(book, QString::fromLatin1(list.value));
        if (keyCol == 0 || valueCol == 0)
            continue;
        for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r) {
            const auto key = cellAsRead(book, r, keyCol);
            const auto value = cellAsRead(book, r, valueCol);
            // An empty cell (a group's repeated row, a column blanked by
            // the fill) tells nothing of what was read.
            if (!key || key->isNull() || !value || value->isNull())
                continue;
            const QString name = entryName(list.kind, sheet, key->toInt());
            // A key listed twice keeps what its first row showed.
            if (!values.contains(name))
                values.insert(name, *value);
        }
    }
    book.setProperty(kReadValues, values);
}

void ForgetReadValues(Workbook &book) { book.setProperty(kReadValues, QVariant()); }

WriteBack WriteDiseaseCharacter(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    const int caseCol = FieldMapColumn(book, QStringLiteral("CASE_KOD"));
    const int iddCol = FieldMapColumn(book, QStringLiteral("IDD"));
    if (caseCol == 0 || iddCol == 0)
        return {false, 0, platform::ui::informationBox(
                              QStringLiteral("В этой таблице операция удаления характера заболеваний не применима"))};
    RowsAsRead rows(book, "IDD");
    WriteBack done = eachBodyRow(datamod, book, [&](int r) {
        const QString t = book.TextRC(r, caseCol).trimmed();
        if (t != QLatin1String("2") && !(t.isEmpty() && book.NumberRC(r, caseCol) == 2))
            return true;
        const int idd = cellInteger(book, r, iddCol);
        const auto read = rows.read(idd);
        Params params{{QStringLiteral("P_KEY"), idd}};
        // The character the list marked, written where the diagnosis still
        // holds the one the list read: a doctor's change since is kept.
        const QString where = whereAsRead(QStringLiteral("IDD"), QStringLiteral("CASE_KOD"), read, params);
        if (platform::db::writeDerived(datamod.SQLConnection1, QStringLiteral("DISEASES"), QStringLiteral("CASE_KOD = 2"),
                                       where, params,
                                       "a report run writes back the diseases' character it marked where it is as "
                                       "the list read it") == 0
            && read)
            return false;
        rows.stored(idd, 2);
        return true;
    });
    if (done.written)
        rows.keep();
    return done;
}

WriteBack WriteDistricts(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    const int idpCol = FieldMapColumn(book, QStringLiteral("IDP"));
    const int districtCol = FieldMapColumn(book, QStringLiteral("DISTRICT_KOD"));
    if (idpCol == 0 || districtCol == 0)
        return {false, 0,
                platform::ui::informationBox(QStringLiteral("В этой таблице операция замены участка не применима"))};
    // The former district goes in front of the patient's notes, which stay.
    const QString mark = QStringLiteral("Был участок=") + QString::number(CallerModeCode) + QStringLiteral("\r\n");
    RowsAsRead rows(book, "IDP");
    WriteBack done = eachBodyRow(datamod, book, [&](int r) {
        const int idp = cellInteger(book, r, idpCol);
        const int district = cellInteger(book, r, districtCol);
        const auto read = rows.read(idp);
        Params params{{QStringLiteral("P_Dist"), district}, {QStringLiteral("P_Text"), mark}, {QStringLiteral("P_KEY"), idp}};
        // The district the list assigned, written where the card still
        // holds the district the list read; the notes keep what is stored,
        // the former district put in front of them by the statement itself.
        const QString where = whereAsRead(QStringLiteral("IDP"), QStringLiteral("DISTRICT_KOD"), read, params);
        if (platform::db::writeDerived(datamod.SQLConnection1, QStringLiteral("PATIENT"),
                                       QStringLiteral("DISTRICT_KOD = :P_Dist, ANY_TEXT = LEFT(CAST(:P_Text AS "
                                                      "VARCHAR(150)) || COALESCE(ANY_TEXT, ''), 150)"),
                                       where, params,
                                       "a report run writes back the districts it assigned where they are as the "
                                       "list read them") == 0
            && read)
            return false;
        rows.stored(idp, district);
        return true;
    });
    if (done.written)
        rows.keep();
    return done;
}

} // namespace reports
