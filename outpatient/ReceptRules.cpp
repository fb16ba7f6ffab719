/*
 * Turns prescription dates, stored values and dataset rows into the answers a prescription window
 * needs, and writes the dataset's changes to the database. The free functions work only on what
 * they are given, while the ReceptRoutines methods go through the shared TDatamod and its
 * connection. A guarded save runs FindDuplicate inside its own transaction; the row found there
 * can then be passed to DuplicateText for the message. Boxes are returned to the caller, not shown
 * here.
 */
#include "outpatient/ReceptRules.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/ExceptionText.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"

#include <QGuiApplication>

namespace outpatient {

using platform::db::ClientDataSet;

// Gives a filter text, not a date. For 15.02.2024 the month becomes -1, then 11 of 2023, and the
// result is INPUTDATE >='30.11.2023'.
QString ThreeMonthFilter(const QDate &today)
{
    int month = today.month() - 3;
    int year = today.year();
    // January to March give 0 to -2 here, so the month wraps into the previous year; QDate needs a
    // month from 1 to 12.
    if (month < 1) {
        month += 12;
        --year;
    }
    const QDate first(year, month, 1);
    return QStringLiteral("INPUTDATE >='%1.%2.%3'")
        .arg(first.daysInMonth())
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year);
}

// Values 0 to 2 are already choices and pass through; larger ones fall into bands, so 5 gives 0,
// 10 gives 1 and 30 gives 2. A 3, a negative number or anything above 31 gives -1, as does a null
// or blank value.
int SrokChoice(const QVariant &srok)
{
    if (srok.isNull() || srok.toString().trimmed().isEmpty())
        return -1;
    const int v = srok.toInt();
    if (v >= 0 && v <= 2)
        return v;
    if (v >= 4 && v <= 5)
        return 0;
    if (v >= 6 && v <= 10)
        return 1;
    if (v >= 11 && v <= 31)
        return 2;
    return -1;
}

QString StoredMkbCode(const QString &typed)
{
    QString code = typed.trimmed();
    // One dot at most is removed: "I10." becomes "I10", but "I10.." keeps its first dot.
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

LimitCounts CountLimits(ClientDataSet &recepts, const QDate &issue, const std::optional<platform::db::Bookmark> &skip)
{
    // A closed or empty dataset returns zero counts before any bookmark is taken.
    LimitCounts counts;
    if (!recepts.Active() || recepts.IsEmpty())
        return counts;
    const platform::db::Bookmark here = recepts.GetBookmark();
    // Controls stay disabled for the whole walk, so bound views do not follow the cursor; they are
    // enabled again only after the position is restored.
    recepts.DisableControls();
    for (recepts.First(); !recepts.Eof(); recepts.Next()) {
        if (skip && recepts.GetBookmark() == *skip)
            continue;
        if (recepts.FieldByName(QStringLiteral("HAVE_PR")).AsInteger() != 0)
            continue;
        const QDate d = recepts.FieldByName(QStringLiteral("RECEPT_DATE")).AsDate();
        if (!d.isValid())
            continue;
        if (d == issue)
            ++counts.sameDay;
        // Both ends count, which makes 31 days: for an issue date of 31.03 the range is 01.03 to
        // 31.03. A row issued on the day itself adds to both counters, and a later row to neither.
        if (d >= issue.addDays(-30) && d <= issue)
            ++counts.month;
    }
    if (recepts.BookmarkValid(here))
        recepts.GotoBookmark(here);
    recepts.EnableControls();
    return counts;
}

// The procedure is run on each call, and its output parameter is read only after ExecProc has
// filled it.
int ReceptRoutines::NextNumber()
{
    auto *gen = m_dm.storedProc(QStringLiteral("spGenNumRec"));
    gen->ExecProc();
    return gen->ParamByName(QStringLiteral("F_NUM")).Value.toInt();
}

int ReceptRoutines::NextId()
{
    auto *gen = m_dm.storedProc(QStringLiteral("spGenIDRecepts"));
    gen->ExecProc();
    return gen->ParamByName(QStringLiteral("F_ID")).Value.toInt();
}

// Several matches may exist; "first 1" without an ordering returns any one of them. The columns
// are read by position below, so the select list and the r.value indexes must change together.
std::optional<DuplicateRecept> ReceptRoutines::FindDuplicate(const QString &series, int number, const QDate &today,
                                                             int exceptId)
{
    const auto rows = m_dm.SQLConnection1.query(
        QStringLiteral("select first 1 RECEPT_DATE, INPUTDATE, PATIENT_ID, KODVR from RECEPTS "
                       "where RECEPT_SERIA = ? and RECEPT_NUMBER = ? and RECEPT_DATE >= ? and ID_RECEPTS <> ?"),
        {series, number, QDate(today.year(), 1, 1), exceptId});
    if (rows.rows.isEmpty())
        return std::nullopt;
    const auto &r = rows.rows.first();
    return DuplicateRecept{r.value(0).toDate(), r.value(1).toDate(), r.value(2).toInt(), r.value(3).toString()};
}

// Looks the owner up through LookupPatient first and queries PATIENT only when that gives nothing.
// If neither knows the patient, the name and birthday stay blank and the message still carries the
// dates and the doctor's code.
QString ReceptRoutines::DuplicateText(const DuplicateRecept &d)
{
    const auto date = [](const QDate &v) { return v.isValid() ? v.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    QString last, first, middle;
    QDate birthday;
    const QVariant found =
        LookupPatient(m_dm, d.patientId, QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME;BIRTHDAY"));
    if (found.isValid() && !found.isNull()) {
        const QVariantList v = found.toList();
        last = v.value(0).toString();
        first = v.value(1).toString();
        middle = v.value(2).toString();
        birthday = v.value(3).toDate();
    } else {
        // The patient list may be limited: the owner is named from PATIENT.
        const auto rows = m_dm.SQLConnection1.query(
            QStringLiteral("select LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY from PATIENT where IDP = ?"),
            {d.patientId});
        if (!rows.rows.isEmpty()) {
            const auto &r = rows.rows.first();
            last = r.value(0).toString();
            first = r.value(1).toString();
            middle = r.value(2).toString();
            birthday = r.value(3).toDate();
        }
    }
    return QStringLiteral("Рецепт с такими серией и номером уже есть!\r\rДата выдачи: ") + date(d.issued)
           + QString(12, QLatin1Char(' ')) + QStringLiteral("Дата ввода: ") + date(d.entered) + QStringLiteral("\r\r")
           + last + QLatin1Char(' ') + first + QLatin1Char(' ') + middle + QStringLiteral("   ") + date(birthday)
           + QStringLiteral("\r\r") + QStringLiteral("Код врача: ") + d.doctor;
}

ReceptRoutines::Applied ReceptRoutines::ApplyGuarded(ClientDataSet &recepts, const QString &sentence,
                                                     const std::optional<DuplicateQuery> &duplicate,
                                                     std::optional<DuplicateRecept> *found)
{
    // The change log is saved before anything can alter it, because both the refusals and the
    // failure path return to this state.
    const auto before = recepts.SaveChangeLog();
    const auto undo = [&] {
        // The log is put back first so that CancelUpdates has the full set of changes to undo,
        // whatever the attempt to apply them did to the log.
        recepts.RestoreChangeLog(before);
        recepts.CancelUpdates();
    };
    // Clears a result left from an earlier call, so a filled `found` always belongs to this save.
    if (found)
        found->reset();
    if (!routines::HoldsRight({&TUserInfo::RECEPTS_LG_EDIT})) {
        undo();
        return {false, routines::NoRightBox()};
    }
    try {
        platform::db::OwnTransaction t(m_dm.SQLConnection1);
        try {
            if (duplicate) {
                // The lock must come before the query. Taken afterwards, two saves could both find
                // no duplicate and both write.
                routines::LockWritesOf(m_dm.SQLConnection1, QStringLiteral("RECEPTS"));
                if (const auto d = FindDuplicate(duplicate->series, duplicate->number, duplicate->today,
                                                 duplicate->exceptId)) {
                    t.rollback();
                    undo();
                    if (found)
                        *found = d;
                    // An empty Applied means not written and no box; a caller that passed `found`
                    // tells a duplicate from other refusals by it.
                    return {};
                }
            }
            platform::db::applyChangesOrThrow(recepts);
            t.commit();
        } catch (...) {
            // Rolls back while the transaction object still exists, then rethrows so that the
            // outer handler can undo the dataset and build the box.
            t.rollback();
            throw;
        }
        return {true, std::nullopt};
    } catch (const std::exception &e) {
        undo();
        // The books' error box, captioned with the application's title.
        return {false, platform::ui::errorBox(
                           platform::db::exceptionErrorText(sentence, e, platform::db::kBookSeparators),
                           QGuiApplication::applicationDisplayName())};
    }
}

} // namespace outpatient
