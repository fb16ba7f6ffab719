/*
 * Turns database rows of care into grouped lines on the open report sheet. The kind of care read
 * from the sheet selects a pair of SQL statements: the first returns detail rows sorted by the
 * grouping keys, and a single pass folds neighbouring rows with equal keys into one group. Each
 * finished group goes to the next sheet row below the head, and for all kinds but the calls the
 * second statement then counts its distinct patients. The pass works only while the sort order
 * keeps the rows of a group together, so the ORDER BY lists and the key comparison must change
 * together.
 */
#include "reports/TfmStrana.h"

#include "core/Countries.h"
#include "core/TDatamod.h"
#include "platform/db/Value.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Keys.h"
#include <QCursor>
#include "platform/ui/kit/WaitCursor.h"
#include "reports/ReportTable.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

// Keeps references to the data module and the workbook, so both must outlive the window.
// FormActivate comes last because it writes into the date boxes created above it.
TfmStrana::TfmStrana(TDatamod &datamod, Workbook &book, QWidget *owner) : platform::ui::kit::Window(owner), m_dm(datamod), m_book(book)
{
    setObjectName(QStringLiteral("fmStrana"));
    setWindowTitle(QStringLiteral(" Формирование отчета"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    DateEhStart = platform::ui::kit::dateBox(this, "DateEhStart");
    DateEhFinish = platform::ui::kit::dateBox(this, "DateEhFinish");
    form->addRow(QStringLiteral("Начало периода"), DateEhStart);
    form->addRow(QStringLiteral("Конец периода"), DateEhFinish);
    layout->addLayout(form);
    ProgrBar = new QProgressBar(this);
    ProgrBar->setObjectName(QStringLiteral("ProgrBar"));
    layout->addWidget(ProgrBar);
    auto *buttons = new QHBoxLayout;
    bnExecute = new QPushButton(QStringLiteral("Выполнить"), this);
    bnExecute->setObjectName(QStringLiteral("bnExecute"));
    bnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    layout->addLayout(buttons);
    connect(bnExecute, &QPushButton::clicked, this, &TfmStrana::bnExecuteClick);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    platform::ui::kit::caretToStartOnFocus(DateEhStart);
    platform::ui::kit::caretToStartOnFocus(DateEhFinish);
    FormActivate(QDate::currentDate());
}

// Steps back one month from the first day of today's month, so the year rolls over by itself: 10
// January 2024 gives 1 to 31 December 2023. The finish adds the month's length less one day, so 15
// March 2024 gives 1 to 29 February.
void TfmStrana::FormActivate(const QDate &today)
{
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    DateEhStart->setDate(first);
    DateEhFinish->setDate(first.addDays(first.daysInMonth() - 1));
}

// Codes start at 1 and the array at 0, hence the shift: 3 reads words[2], "Платные". The range
// test comes first, so 0 or 6 gives an empty string instead of reading outside the array.
QString TfmStrana::PaymentWord(int code)
{
    static const char *const words[] = {"ОМС", "Бюджет", "Платные", "ДМС", "МЧС"};
    return code >= 1 && code <= 5 ? QString::fromUtf8(words[code - 1]) : QString();
}

// The code is a position in core::kCountries counted from 1, so reordering that list would rename
// countries in the report. A code outside the list is shown as its number.
QString TfmStrana::CountryName(int code)
{
    return code >= 1 && code <= core::kCountryCount ? QString::fromUtf8(core::kCountries[code - 1])
                                                    : QString::number(code);
}

namespace {

// Both statements of a kind must apply the same joins, period and kind filter, otherwise the
// patient count would not belong to the rows summed beside it.
struct KindSql
{
    QString rows;
    QString count;  // empty for the calls
};

// An unknown kind gives an empty pair, which the caller takes as the sign to stop. Both ends of
// the period are included, and the inner joins drop records without a matching patient or, for
// "Амб", without a matching doctor.
KindSql kindSql(const QString &kind)
{
    if (kind == QStringLiteral("Амб"))
        return {QStringLiteral(
                    "select t1.patient_id, t3.kod_profession,t1.payment,t1.cost, t2.stom_hosp_kod from visits t1 "
                    "inner join patient t2 on (t1.patient_id=t2.idp) inner join doctors t3 on (t1.doctor=t3.id) "
                    "where t1.DATE_VISIT>=:P_START and t1.DATE_VISIT<=:P_FINISH and t2.STOM_HOSP_KOD>0 order by "
                    "t2.stom_hosp_kod, t1.payment, t3.kod_profession"),
                QStringLiteral(
                    "select COUNT (DISTINCT T1.PATIENT_ID) AS COUNTR FROM VISITS T1  inner join patient t2 on "
                    "(T1.PATIENT_ID=t2.idp) inner join doctors t3 on (t1.doctor=t3.id)  where T2.STOM_HOSP_KOD=:Pstrn "
                    " and T1.payment=:Ppay and T3.kod_profession=:Pdoc  and t1.DATE_VISIT>=:P_START and "
                    "t1.DATE_VISIT<=:P_FINISH")};
    if (kind == QStringLiteral("КС") || kind == QStringLiteral("ДС")) {
        // The two hospital kinds share their statements and differ only in this condition, put in
        // place of %1 in both of them.
        const QString help = kind == QStringLiteral("КС") ? QStringLiteral("T1.HELPKIND=1") : QStringLiteral("T1.HELPKIND>1");
        return {QStringLiteral("select t1.idp, t1.BED_DAYS, t1.BED_TYPE,t1.vidfin,t1.cost, t2.stom_hosp_kod from "
                               "stacionar t1  inner join patient t2 on (t1.idp=t2.idp) where t1.DATE_LEAVE_OUT>=:P_START "
                               "and t1.DATE_LEAVE_OUT<=:P_FINISH and t2.STOM_HOSP_KOD>0 and %1 order by "
                               "t2.stom_hosp_kod, t1.vidfin, t1.bed_type")
                    .arg(help),
                QStringLiteral("select COUNT (DISTINCT T1.IDP) AS COUNTR from stacionar t1  inner join patient t2 on "
                               "(t1.idp=t2.idp) where t1.DATE_LEAVE_OUT>=:P_START and t1.DATE_LEAVE_OUT<=:P_FINISH and "
                               "t2.STOM_HOSP_KOD=:Pstrn  and %1 and T1.vidfin=:Ppay and t1.bed_type=:Pdoc ")
                    .arg(help)};
    }
    if (kind == QStringLiteral("СМП"))
        return {QStringLiteral("select t1.patient_id, t1.SMO,t1.cost, t2.stom_hosp_kod from SMP_CALLS t1 inner join "
                               "patient t2 on (t1.patient_id=t2.idp) where t1.CALL_DATE>=:P_START and "
                               "t1.CALL_DATE<=:P_FINISH and t2.STOM_HOSP_KOD>0 order by t2.stom_hosp_kod, t1.SMO"),
                {}};
    return {};
}

// Looks a code up in one of the data module's reference sets, opening the set on first use and
// leaving it open. An unknown set, a null code or a code not found gives an empty name, so the
// report line is still written. Locate moves the set's current record.
QString bookName(TDatamod &dm, const char *dataSet, const QVariant &code)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(dataSet));
    if (!ds || code.isNull())
        return {};
    if (!ds->Active())
        ds->Open();
    return ds->Locate(QStringLiteral("F_KOD"), code) ? ds->FieldByName(QStringLiteral("F_NAME")).AsString() : QString();
}

} // namespace

void TfmStrana::bnExecuteClick()
{
    using reports::LastHeadRow;
    Workbook &b = m_book;
    platform::ui::kit::WaitCursor wait;
    ProgrBar->setValue(0);
    const int first = LastHeadRow + 1;
    // Keeps the first line under the head and deletes the lines after it, since that line serves
    // as the pattern for the new ones.
    if (b.LastRow() > first)
        b.DeleteRange(first + 1, 1, b.LastRow(), 1, sheet::kShiftRows);
    const QString kind = b.TextRC(21, 2).trimmed();
    if (kind.isEmpty()) {
        platform::ui::information(QStringLiteral("В таблице не задан вил помощи"));
        return;
    }
    const KindSql sql = kindSql(kind);
    if (sql.rows.isEmpty())
        return;
    const QDate start = DateEhStart->isNull() ? QDate() : DateEhStart->date();
    const QDate finish = DateEhFinish->isNull() ? QDate() : DateEhFinish->date();
    auto &c = m_dm.SQLConnection1;
    try {
        const auto rows = c.query(sql.rows, {{QStringLiteral("P_START"), start}, {QStringLiteral("P_FINISH"), finish}});
        if (rows.rows.isEmpty()) {
            platform::ui::information(QStringLiteral("Информации по странам за указанный период нет"));
            return;
        }
        const bool calls = kind == QStringLiteral("СМП");
        const bool hospital = !calls && kind != QStringLiteral("Амб");
        const int country = rows.indexOf(QStringLiteral("STOM_HOSP_KOD"));
        // The second key and the optional columns depend on the kind. Calls have no third key, and
        // -1 marks a column that the statement does not return.
        const int pay = rows.indexOf(calls ? QStringLiteral("SMO") : hospital ? QStringLiteral("VIDFIN") : QStringLiteral("PAYMENT"));
        const int third = calls ? -1 : rows.indexOf(hospital ? QStringLiteral("BED_TYPE") : QStringLiteral("KOD_PROFESSION"));
        const int cost = rows.indexOf(QStringLiteral("COST"));
        const int days = hospital ? rows.indexOf(QStringLiteral("BED_DAYS")) : -1;
        ProgrBar->setMaximum(rows.rows.size());

        // A count of 0 marks a group that has not yet taken its keys; the first row added supplies
        // them.
        struct Group
        {
            QVariant country, pay, third;
            int count = 0;
            double cost = 0, days = 0;
        } g;
        // Calls group by whether an insurer paid, not by which one.
        const auto payKey = [&](const platform::db::Row &r) -> QVariant {
            // SMO 5 and SMO 12 both become true and fall into one group, while 0 becomes false.
            // The sums therefore run across insurers.
            return calls ? QVariant(r.at(pay).toInt() != 0) : r.at(pay);
        };
        int line = 0;
        const auto write = [&] {
            // The counter is raised before use, so the first group lands on the kept line right
            // under the head. Groups beyond the sheet's last row are not written.
            const int row = LastHeadRow + ++line;
            if (row > b.MaxRow())
                return;
            // Later lines start as a copy of the first one, from column 2 to its last column, and
            // the cells set below then replace the copied values.
            if (line > 1 && b.LastColForRow(first) >= 2)
                b.CopyRange(row, 2, row, b.LastColForRow(first), nullptr, 0, first, 2, first, b.LastColForRow(first));
            b.SetNumberRC(row, 2, line);
            b.SetTextRC(row, 3, CountryName(g.country.toInt()));
            if (calls) {
                b.SetTextRC(row, 4, g.pay.toBool() ? QStringLiteral("ОМС") : QStringLiteral("Бюджет"));
                b.SetTextRC(row, 5, QStringLiteral("Экстренная"));
                b.SetNumberRC(row, 6, g.count);
                b.SetNumberRC(row, 7, g.cost);
                return;
            }
            b.SetTextRC(row, 4, PaymentWord(g.pay.toInt()));
            b.SetTextRC(row, 5, bookName(m_dm, hospital ? "cdsProfilk" : "cdsProfession", g.third));
            // Counts people, not records: three visits by one patient in a group give 1 here and 3
            // in the next column. A patient found in two groups is counted in both.
            const QVariant patients = c.scalar(sql.count, {{QStringLiteral("Pstrn"), g.country},
                                                           {QStringLiteral("Ppay"), g.pay},
                                                           {QStringLiteral("Pdoc"), g.third},
                                                           {QStringLiteral("P_START"), start},
                                                           {QStringLiteral("P_FINISH"), finish}});
            b.SetNumberRC(row, 6, patients.isNull() ? 0 : patients.toInt());
            b.SetNumberRC(row, 7, g.count);
            if (hospital) {
                b.SetNumberRC(row, 8, g.days);
                b.SetNumberRC(row, 9, g.cost);
            } else {
                b.SetNumberRC(row, 8, g.cost);
            }
        };
        for (int i = 0; i < rows.rows.size(); ++i) {
            const auto &r = rows.rows.at(i);
            const QVariant t = third < 0 ? QVariant() : r.at(third);
            // A change in any key closes the current group before the new row is added. For rows
            // A, A, B the group A is written at i = 2 with count 2, and B only after the loop. The
            // test on i prevents writing an empty group ahead of the first row.
            if (i > 0 && (r.at(country) != g.country || payKey(r) != g.pay || t != g.third)) {
                write();
                g = Group{};
            }
            if (g.count == 0) {
                g.country = r.at(country);
                g.pay = payKey(r);
                g.third = t;
            }
            ++g.count;
            g.cost += platform::db::numberOf(r.at(cost));
            if (days >= 0)
                g.days += platform::db::numberOf(r.at(days));
            ProgrBar->setValue(i + 1);
        }
        // No later row closes the last group, so it is written here. It holds at least one row
        // because an empty result returned earlier.
        write();
    } catch (const platform::db::Error &e) {
        // A database error leaves the window open, with the lines written so far still on the
        // sheet.
        platform::ui::error(e.message());
        return;
    }
    ProgrBar->setValue(ProgrBar->maximum());
    accept();
}
