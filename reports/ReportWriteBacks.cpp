#include "reports/ReportWriteBacks.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"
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
    return WriteBack{false, platform::ui::warningBox(QStringLiteral("Недостаточно прав для изменения данных пациентов"))};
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

// Runs the rows; a failure ends the command with the error box and the
// rows written before it stay.
WriteBack eachBodyRow(const Workbook &book, const std::function<void(int row)> &write)
{
    try {
        for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r)
            write(r);
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const platform::db::Error *>(&e);
        return {false, platform::ui::errorBox(db ? db->message() : QString::fromUtf8(e.what()))};
    }
    return {true, platform::ui::informationBox(QStringLiteral("Успешное завершение процедуры"))};
}

} // namespace

WriteBack WriteDiseaseCharacter(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    const int caseCol = FieldMapColumn(book, QStringLiteral("CASE_KOD"));
    const int iddCol = FieldMapColumn(book, QStringLiteral("IDD"));
    if (caseCol == 0 || iddCol == 0)
        return {false, platform::ui::informationBox(
                           QStringLiteral("В этой таблице операция удаления характера заболеваний не применима"))};
    return eachBodyRow(book, [&](int r) {
        const QString t = book.TextRC(r, caseCol).trimmed();
        if (t != QLatin1String("2") && !(t.isEmpty() && book.NumberRC(r, caseCol) == 2))
            return;
        // The report's own column, worked out by its run, is written back:
        // no value a person edits in the diagnosis window is read here.
        platform::db::writeDerived(datamod.SQLConnection1, QStringLiteral("DISEASES"), QStringLiteral("CASE_KOD = 2"),
                                   QStringLiteral("IDD = :P_IDD"), {{QStringLiteral("P_IDD"), cellInteger(book, r, iddCol)}},
                                   "a report run writes back the diseases' character it marked");
    });
}

WriteBack WriteDistricts(TDatamod &datamod, Workbook &book)
{
    if (const auto refusal = refused())
        return *refusal;
    const int idpCol = FieldMapColumn(book, QStringLiteral("IDP"));
    const int districtCol = FieldMapColumn(book, QStringLiteral("DISTRICT_KOD"));
    if (idpCol == 0 || districtCol == 0)
        return {false,
                platform::ui::informationBox(QStringLiteral("В этой таблице операция замены участка не применима"))};
    // The former district goes in front of the patient's notes, which stay.
    const QString mark = QStringLiteral("Был участок=") + QString::number(CallerModeCode) + QStringLiteral("\r\n");
    return eachBodyRow(book, [&](int r) {
        // The district the report's run assigned, written back over the
        // list it selected; the notes keep what is stored, the former
        // district put in front of them by the statement itself.
        platform::db::writeDerived(
            datamod.SQLConnection1, QStringLiteral("PATIENT"),
            QStringLiteral("DISTRICT_KOD = :P_Dist, ANY_TEXT = LEFT(CAST(:P_Text AS VARCHAR(150)) || "
                           "COALESCE(ANY_TEXT, ''), 150)"),
            QStringLiteral("IDP = :P_IDP"),
            {{QStringLiteral("P_Dist"), cellInteger(book, r, districtCol)},
             {QStringLiteral("P_Text"), mark},
             {QStringLiteral("P_IDP"), cellInteger(book, r, idpCol)}},
            "a report run writes back the districts it assigned");
    });
}

} // namespace reports
