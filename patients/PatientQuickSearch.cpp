/*
 * Finds patient rows from typed text, composes the filter expression of the list and decides how a
 * row is drawn. The searches work on 0-based row numbers and move the cursor once, at the end, so
 * a failed search leaves it in place. The name search first tries the surname index and turns to
 * the dataset's text search on FIO when that index is not available. The filter builders and the
 * row look read their arguments and rows without moving the cursor.
 */
#include "patients/PatientQuickSearch.h"

#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ValueOrder.h"


using platform::db::ClientDataSet;

namespace {

// Compares as many characters as the prefix has. A shorter text is compared whole and so does not
// match; an empty prefix would match anything, which is why the callers reject blank input.
bool startsWithBlind(const QString &text, const QString &prefix)
{
    return platform::db::ValueOrder::compareText(QStringView(text).left(prefix.size()), prefix, true) == 0;
}

// The first row of [from, to) whose FIO begins with the text, -1 when none.
int firstFioIn(const ClientDataSet &patients, int fio, int from, int to, const QString &wanted)
{
    // This is a linear walk, but over a run already narrowed by the index; an empty run gives -1.
    for (int row = from; row < to; ++row)
        if (startsWithBlind(patients.ValueAt(row, fio).toString(), wanted))
            return row;
    return -1;
}

// The list ordered by surname (the patient index): FIO is the surname, a
// space and the initials, so a row whose FIO begins with the text either
// has a surname that begins with the text, or a surname that is the text
// up to one of its spaces. Those rows lie in a few runs of the index, the
// shorter surnames first; the runs are found by bisection.
bool locateBySurnameIndex(const ClientDataSet &patients, const QString &wanted, int *found)
{
    const int fio = patients.FieldByName(QStringLiteral("FIO")).Index();
    int first = 0, last = 0;
    // False means that the list has no usable surname index, and the caller must search another
    // way. True with *found at -1 is a final answer: no such patient.
    if (!patients.IndexTextRange(QStringLiteral("LAST_NAME"), wanted, false, &first, &last))
        return false;
    *found = -1;
    // For "Иванов П" the part before the space is tried as a complete surname, then its rows are
    // checked for the whole text. With several spaces the shorter surname goes first, matching the
    // index order, so the first hit is the first in the list. The text is trimmed, so a space
    // never stands at position 0.
    for (int space = int(wanted.indexOf(QLatin1Char(' '))); space > 0;
         space = int(wanted.indexOf(QLatin1Char(' '), space + 1))) {
        // Starting at 0 and 0 makes the run empty if the call below fills in nothing.
        int from = 0, to = 0;
        patients.IndexTextRange(QStringLiteral("LAST_NAME"), wanted.left(space), true, &from, &to);
        *found = firstFioIn(patients, fio, from, to, wanted);
        if (*found >= 0)
            return true;
    }
    *found = firstFioIn(patients, fio, first, last, wanted);
    return true;
}

} // namespace

bool LocatePatientByName(ClientDataSet &patients, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || !patients.Active())
        return false;
    int row = -1;
    // The fallback runs when the index could not be used, not when the index found nobody.
    if (!locateBySurnameIndex(patients, wanted, &row))
        row = patients.FindTextRow(QStringLiteral("FIO"), wanted, false);
    if (row < 0)
        return false;
    // Rows count from 0, record numbers from 1.
    patients.SetRecNo(row + 1);
    return true;
}

bool LocatePatientByCode(ClientDataSet &patients, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || !patients.Active())
        return false;
    // The exact code wins, else the first code beginning with it.
    int row = patients.FindTextRow(QStringLiteral("KOD_PATIENT"), wanted, true);
    if (row < 0)
        row = patients.FindTextRow(QStringLiteral("KOD_PATIENT"), wanted, false);
    if (row < 0)
        return false;
    patients.SetRecNo(row + 1);
    return true;
}

QString BuildPatientFilterText(const QString &userFilter, bool userFilterOn, bool clinicConditionOn,
                               int clinicCode, bool hypertensionOn)
{
    const QString clinic = QStringLiteral("MY_HOSPITAL_KOD = ") + QString::number(clinicCode);
    QString text;
    // With the filter "A = 1" and clinic 5 this gives "A = 1 AND (MY_HOSPITAL_KOD = 5)". An empty
    // user filter leaves the clinic condition alone, without a leading AND.
    if (userFilterOn && clinicConditionOn)
        text = userFilter.isEmpty() ? clinic : userFilter + QStringLiteral(" AND (") + clinic + QLatin1Char(')');
    else if (userFilterOn)
        text = userFilter;
    else if (clinicConditionOn)
        text = clinic;
    if (hypertensionOn) {
        // For whole numbers the range means 1 or 2.
        const QString ag = QStringLiteral("(IS_AG > 0) AND (IS_AG < 3)");
        text = text.isEmpty() ? ag : text + QStringLiteral(" AND ") + ag;
    }
    return text;
}

QString JoinUserFilters(ClientDataSet &filters)
{
    if (!filters.Active())
        return {};
    const platform::db::Field *onOff = filters.FindField(QStringLiteral("ONOFF"));
    const platform::db::Field *textF = filters.FindField(QStringLiteral("TEXT_F"));
    if (!onOff || !textF)
        return {};
    QStringList parts;
    // Rows are read by number through ValueAt, which is how the cursor stays where it was.
    for (int row = 0, n = filters.RecordCount(); row < n; ++row) {
        const QVariant on = filters.ValueAt(row, onOff->Index());
        // A null ONOFF counts as switched off.
        if (!on.isNull() && on.toInt() == 1)
            parts << filters.ValueAt(row, textF->Index()).toString();
    }
    return parts.join(QStringLiteral(" and "));
}

PatientRowLook PatientRowLookAt(const ClientDataSet &patients, int row, bool hospitalWorkstation,
                                int clinicCode, const QDate &lastUpdateDate)
{
    PatientRowLook look;
    // A column the dataset lacks reads as null, so it behaves like an unset value.
    const auto value = [&](const char *name) {
        const platform::db::Field *f = patients.FindField(QString::fromLatin1(name));
        return f ? patients.ValueAt(row, f->Index()) : QVariant();
    };
    // Set before the branch, so it applies in both modes.
    look.italic = !value("DATE_DELETE").isNull();
    // On a hospital workstation the highlight depends on IS_STAC being 1, and attachment is not
    // looked at.
    if (hospitalWorkstation) {
        const QVariant stac = value("IS_STAC");
        if (!stac.isNull() && stac.toInt() == 1) {
            look.highlighted = true;
            look.background = QColor(255, 255, 128);
        }
        return look;
    }
    const QVariant updated = value("UPDATE_DATE");
    // The null test matters when clinicCode is 0, because a null converts to 0 too.
    const auto isOurs = [clinicCode](const QVariant &code) { return !code.isNull() && code.toInt() == clinicCode; };
    // One matching code is enough: with clinic 5, codes 7 and 5 pass this part. The update date
    // must then also satisfy IsAttachedPatient, or the row is highlighted.
    const bool notFound = (!isOurs(value("MY_HOSPITAL_KOD")) && !isOurs(value("GIN_HOSP_KOD")))
        || !IsAttachedPatient(updated.toDate(), lastUpdateDate);
    if (notFound) {
        look.highlighted = true;
        look.background = QColor(255, 255, 179);
    }
    return look;
}
