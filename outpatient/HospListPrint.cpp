// The print of the current sick-leave document into the template
// "Больничный".
#include "outpatient/HospListRules.h"
#include "outpatient/THospitalListFM.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"

using platform::db::ClientDataSet;
namespace sheet = platform::sheet;

namespace {

// A missing, closed or empty dataset and a null field all give an empty string, so FillPrint can
// write cells without testing its sources first.
QString text(const ClientDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const QVariant v = ds->FieldValue(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

// Gives a null QVariant where text() gives an empty string; converted with toInt() it becomes 0,
// so the flag tests in FillPrint come out as not set.
QVariant value(const ClientDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    return ds->FieldValue(QString::fromLatin1(field));
}

QString text(const ShownPatientRow &p, const char *field)
{
    if (!p.Has())
        return {};
    const QVariant v = p.FieldValue(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

QVariant value(const ShownPatientRow &p, const char *field)
{
    return p.Has() ? p.FieldValue(QString::fromLatin1(field)) : QVariant();
}

// A value that does not convert to a valid date gives an empty string just as null does, and
// dateGroup relies on this as its test for an empty date.
QString dateText(const QVariant &v)
{
    return v.isNull() || !v.toDate().isValid() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QString caps(const QString &s)
{
    return s.toUpper();
}

// The date, its day, month name and year from (row, col) on; nothing when
// the date is empty.
void dateGroup(sheet::Workbook &b, int row, int col, const QVariant &v)
{
    const QString t = dateText(v);
    if (t.isEmpty())
        return;
    const QDate d = v.toDate();
    b.SetTextRC(row, col, t);
    b.SetTextRC(row, col + 1, QString::number(d.day()));
    b.SetTextRC(row, col + 2, outpatient::MonthNameOfDate(t));
    b.SetTextRC(row, col + 3, QString::number(d.year()));
}

// Only the chosen cell is written. The other one is blank because FillPrint clears the area first.
void mark(sheet::Workbook &b, int row, int colOn, int colOff, bool on)
{
    b.SetTextRC(row, on ? colOn : colOff, QStringLiteral("V"));
}

} // namespace

// Writes the current record of HList() into rows 22 to 56 of the template, one topic to a row.
// Many cells are written only under a condition, so the result depends on the clearing at the
// start, and in row 45 also on the order of the writes.
void THospitalListFM::FillPrint(sheet::Workbook &b)
{
    TDatamod &dm = m_dm;
    const ClientDataSet &h = HList();
    const ShownPatientRow p = currentPatient().RowOf(dm);
    ClientDataSet *own = dm.cdsOurHospitals;
    const auto f = [&h](const char *name) { return value(&h, name); };
    const auto ft = [&h](const char *name) { return text(&h, name); };

    // Removes the values of an earlier print, which would otherwise show through wherever a cell
    // is skipped below. The max keeps the range from running backwards when the sheet's last
    // column is less than 2.
    b.ClearRange(21, 2, 75, std::max(2, b.LastCol()), sheet::kClearAll);

    // The person the document is issued to.
    QString last, first, middle, sex;
    QVariant birthday;
    // A filled FIO1 means the document goes to a relative caring for the patient, so name, sex and
    // birthday come from the KIN_ fields; otherwise they are the patient's own.
    if (!ft("FIO1").trimmed().isEmpty()) {
        ClientDataSet *kin = dm.dataSet(QStringLiteral("cdsPatientConstParams"));
        // Closed before the parameter is set and then opened again, so that the rows are fetched
        // for the current patient and not left from an earlier one.
        kin->Close();
        kin->Params().ParamByName(QStringLiteral("P_IDP")).Value = currentPatient().Key();
        kin->Open();
        last = text(kin, "KIN_LAST_NAME");
        first = text(kin, "KIN_FIRST_NAME");
        middle = text(kin, "KIN_MIDDLE_NAME");
        sex = caps(text(kin, "KIN_POLP"));
        birthday = value(kin, "KIN_BIRTHDAY");
    } else {
        last = text(p, "LAST_NAME");
        first = text(p, "FIRST_NAME");
        middle = text(p, "MIDDLE_NAME");
        sex = text(p, "GENDER") == QStringLiteral("Мужской") ? QStringLiteral("М") : QStringLiteral("Ж");
        birthday = value(p, "BIRTHDAY");
    }
    b.SetTextRC(22, 2, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    dateGroup(b, 23, 2, f("DATEV"));
    b.SetTextRC(24, 2, caps(last + QLatin1Char(' ') + first + QLatin1Char(' ') + middle));
    b.SetTextRC(25, 2, sex);
    b.SetTextRC(26, 2, dateText(birthday));
    b.SetTextRC(27, 2, caps(last));
    b.SetTextRC(28, 2, caps(first));
    b.SetTextRC(29, 2, caps(middle));
    // LIST_TYPE 1 marks column 4; any other value, null included, marks column 2.
    mark(b, 30, 4, 2, f("LIST_TYPE").toInt() == 1);
    b.SetTextRC(31, 2, ft("PREV_LIST"));
    b.SetTextRC(31, 6, caps(text(own, "F_NAME")));
    b.SetTextRC(32, 2, caps(text(own, "F_FULL_NAME")));
    b.SetTextRC(33, 2, caps(text(own, "F_ADDRESS_ON_LAWL")));
    b.SetTextRC(34, 2, outpatient::TwoDigitCode(f("KOD_MAIN")));
    // Read back from the cell so that the comparison uses the two-digit form just written. Codes
    // other than 01 and 02 get no wording in column 8.
    const QString reason = b.TextRC(34, 2);
    if (reason == QLatin1String("01"))
        b.SetTextRC(34, 8, QStringLiteral("заболевание"));
    else if (reason == QLatin1String("02"))
        b.SetTextRC(34, 8, QStringLiteral("травма"));
    b.SetTextRC(34, 4, outpatient::AddCodeText(f("KOD_ADD")));
    b.SetTextRC(34, 6, outpatient::TwoDigitCode(f("KOD_IZM")));
    mark(b, 35, 4, 2, f("WORK_TYPE").toInt() == 1);
    b.SetTextRC(36, 2, ft("LIST_OSN"));
    if (f("STATE_BUSY").toInt() == 1)
        b.SetTextRC(37, 2, QStringLiteral("V"));
    b.SetTextRC(38, 2, caps(ft("WORK_PLACE")));
    if (!f("DATE_1").isNull()) {
        dateGroup(b, 39, 2, f("DATE_1"));
        // Row 45 first takes over the DATE_1 cells. A filled STAC_BEGIN overwrites them further
        // down, while an empty one leaves them standing, so this copy has to come before that
        // call.
        for (int c = 2; c <= 5; ++c)
            b.SetTextRC(45, c, b.TextRC(39, c));
    }
    dateGroup(b, 39, 6, f("DATE_2"));
    b.SetTextRC(40, 2, ft("TOUR_NUMBER"));
    b.SetTextRC(40, 6, ft("SANATORIUM_OGRN"));
    // An empty field leaves the cell blank, and TwoDigitCode is not asked to format it.
    if (!ft("YEARS").isEmpty())
        b.SetTextRC(41, 2, outpatient::TwoDigitCode(f("YEARS")));
    if (!ft("MONS").isEmpty())
        b.SetTextRC(41, 6, outpatient::TwoDigitCode(f("MONS")));
    b.SetTextRC(41, 10, outpatient::CodeText(f("RELATIVE")));
    b.SetTextRC(42, 2, caps(ft("FIO1")));
    if (f("REG_PREG").toInt() == 1)
        b.SetTextRC(43, 2, QStringLiteral("V"));
    b.SetTextRC(44, 2, outpatient::CodeText(f("REGIM")));
    b.SetTextRC(44, 6, dateText(f("REGIM_DATE")));
    // Replaces the dates copied from DATE_1 only when STAC_BEGIN is filled.
    dateGroup(b, 45, 2, f("STAC_BEGIN"));
    dateGroup(b, 45, 6, f("STAC_END"));
    b.SetTextRC(46, 2, dateText(f("MSA_DATE_DIRECT")));
    b.SetTextRC(46, 6, dateText(f("MSA_DATE_REGISTER")));
    b.SetTextRC(46, 10, dateText(f("MSA_DATE_EXAMINE")));
    if (f("INVALID_GROUP_SET").toInt() == 1)
        b.SetTextRC(46, 12, QStringLiteral("V"));
    dateGroup(b, 47, 2, f("DATE_BEGIN"));
    dateGroup(b, 47, 6, f("DATE_END"));
    if (!f("DATE_END").isNull())
        b.SetTextRC(47, 10, outpatient::DayWordOfDate(dateText(f("DATE_END"))));
    b.SetTextRC(48, 2, caps(ft("DOCTOR_PROF")));
    b.SetTextRC(49, 2, caps(ft("DOCTOR")));
    b.SetTextRC(50, 2, dateText(f("WORK_BEGIN")));
    b.SetTextRC(51, 2, outpatient::CodeText(f("ANOTHER_KOD")));
    b.SetTextRC(52, 2, dateText(f("ANOTHER_DATE")));
    b.SetTextRC(53, 2, ft("CONTINUE_LIST_NUMBER"));
    // A document opened from a visit prints the card number, or KOD_PATIENT when the card number
    // is blank or only spaces. Otherwise the number of the hospital history is printed.
    if (FromVisit) {
        const QString card = text(p, "MEDCARD_KOD");
        b.SetTextRC(54, 2, card.trimmed().isEmpty() ? text(p, "KOD_PATIENT") : card);
    } else {
        b.SetTextRC(54, 2, text(dm.dataSet(QStringLiteral("FcdsStac")), "HISTORY_NUM"));
    }
    b.SetTextRC(55, 2, caps(ft("VK_PR")));
    b.SetTextRC(56, 2, caps(ft("VK_FIO")));
}
