/*
 * Writes the current patient, the clinic and the prescription data into fixed rows of column 5,
 * and for prescriptions also spreads some of them one character per cell from column 7. Both fills
 * take the patient from the shown row and the card, clear the old values and then write. The
 * spreads and the privilege mark read back what column 5 holds, so they have to follow the writes
 * they depend on. The prescription fill has two separate branches, one that draws a free number
 * for a series and one that fills in the patient, the privilege and the doctor.
 */
#include "reports/ReportDocumentFills.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/DocumentAddress.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace reports {

// Character i goes to column firstCol + i, so "0012" from column 7 fills columns 7 to 10. Cells
// past the end of the text are not touched, so a caller that may write a shorter text than before
// must clear the row first.
void SpreadText(Workbook &book, int row, int firstCol, const QString &text)
{
    for (int i = 0; i < text.size(); ++i)
        book.SetTextRC(row, firstCol + i, QString(text.at(i)));
}

namespace {

QString today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

// A field of a dataset's current row as text ("" when absent or null);
// dates as "DD.MM.YYYY".
QString fieldText(const ClientDataSet *ds, const char *name)
{
    if (!ds || !ds->Active())
        return {};
    const auto *f = ds->FindField(QString::fromLatin1(name));
    if (!f || f->IsNull())
        return {};
    const QVariant v = f->Value();
    // A date-time value is cut to its date here, other types keep their own text form.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return f->AsDate().toString(QStringLiteral("dd.MM.yyyy"));
    return f->AsString();
}

QString fieldText(const ShownPatientRow &p, const char *name)
{
    return p.Text(QString::fromLatin1(name));
}

// The separators are added even for missing parts, so a patient without a middle name gets a
// trailing space.
QString patientName(const ShownPatientRow &p)
{
    return fieldText(p, "LAST_NAME") + QLatin1Char(' ') + fieldText(p, "FIRST_NAME") + QLatin1Char(' ')
           + fieldText(p, "MIDDLE_NAME");
}

} // namespace

void FillPatientBlock(TDatamod &datamod, Workbook &book)
{
    const ShownPatientRow p = currentPatient().RowOf(datamod);
    const ClientDataSet *lpu = datamod.cdsOurHospitals;
    // Rows 39, 52 and 53 are written only when there is a date, so without this clearing they
    // would keep the previous patient's. The two cells in column 7 lie outside the range but are
    // overwritten on every fill.
    book.ClearRange(21, 5, 70, 5, sheet::kClearValues);
    book.SetSelection(LastHeadRow + 1, SideColumnCount + 1, LastHeadRow + 1, SideColumnCount + 1);
    // An entry is taken like typed input, so digits can turn into a number, while text stays a
    // string. Moving a row from one to the other can change how codes with leading zeros come out.
    const auto entry = [&](int row, const QString &v) { book.SetEntryRC(row, 5, v); };
    const auto text = [&](int row, const QString &v) { book.SetTextRC(row, 5, v); };
    const CurrentPatient::Card &card = currentPatient().CardShown();
    entry(21, fieldText(p, "MEDCARD_KOD"));
    text(22, today());
    entry(23, QStringLiteral("ОМС"));
    entry(24, patientName(p));
    entry(25, fieldText(p, "GENDER"));
    text(26, fieldText(p, "BIRTHDAY"));
    entry(27, fieldText(p, "DOCUMENT_NAME") + QStringLiteral(": серия ") + fieldText(p, "DOCUMENT_SERIA_NAME")
                  + QStringLiteral(" номер ") + fieldText(p, "DOCUMENT_NUMBER"));
    text(28, core::DocumentAddress(card.address));
    entry(29, fieldText(p, "LOCALITY_NAME"));
    entry(30, fieldText(p, "DISTRICT_KOD"));
    text(31, fieldText(p, "POLICY_SERIA"));
    text(32, fieldText(p, "POLICY_NUM"));
    entry(33, currentPatient().InsurerName());
    text(34, fieldText(p, "KOD_PATIENT"));
    entry(35, fieldText(p, "SOCIAL_STATUS_KOD"));
    entry(36, card.workPlace);
    entry(37, fieldText(p, "PRIVILEGE_KOD"));
    entry(38, fieldText(p, "INVALID_KOD"));
    // An invalid date formats to an empty string, which leaves row 39 cleared.
    const QString fluo = card.lastFluorography.toString(QStringLiteral("dd.MM.yyyy"));
    if (!fluo.isEmpty())
        text(39, fluo);
    entry(40, card.riskGroup);
    book.SetEntryRC(40, 7, card.riskGroupCode);
    entry(41, card.attachedClinic);
    entry(42, fieldText(p, "SNILS_KOD"));
    entry(43, fieldText(lpu, "F_ADDRESS_ON_LAWL"));
    text(44, fieldText(lpu, "F_NAME"));
    text(45, fieldText(p, "LAST_NAME"));
    text(46, fieldText(p, "FIRST_NAME"));
    text(47, fieldText(p, "MIDDLE_NAME"));
    text(48, card.address.street);
    text(49, fieldText(p, "HOUSE_NUMBER"));
    text(50, card.address.building);
    text(51, fieldText(p, "FLAT_NUMBER"));
    book.SetTextRC(51, 7, fieldText(p, "TEL"));
    if (const QString d = fieldText(p, "EXAMINATION_DATE"); !d.isEmpty())
        text(52, d);
    if (const QString d = fieldText(p, "INVALID_DATE_SET"); !d.isEmpty())
        text(53, d);
    text(54, fieldText(p, "WORK_CONDITION1"));
    text(55, fieldText(p, "HEAVY_METALS"));
    text(56, fieldText(p, "WORK_KIND"));
    text(57, card.healthGroup);
    // The first work condition has its own place in row 54. These five go to rows 59 to 63 in the
    // order of the array, so the order must match the form.
    const char *conditions[] = {"WORK_CONDITION2", "WORK_CONDITION3", "WORK_CONDITION4", "WORK_CONDITION5",
                                "WORK_CONDITION6"};
    for (int i = 0; i < 5; ++i)
        text(59 + i, fieldText(p, conditions[i]));
    text(64, card.workKind);
    text(65, fieldText(p, "SNILS_BAD"));
    text(66, card.district);
    text(67, card.privilege);
    text(68, card.address.region);
    text(69, card.faculty);
    text(70, card.studyGroup);
}

namespace {

// The privilege level mark: the cell named by Q30:R30 or by S30:T30 is
// underlined (with the shadow flag), the other not; both take the font the
// window recorded once the cell is selected.
void markPrivilegeLevel(Workbook &book, const RecordedFont &recorded)
{
    bool ok = false;
    // Reads the padded code from row 30, which must be written before. "083" gives 83 and is not
    // high, 900 is already high, and a blank or non-numeric code counts as not high.
    const double code = book.TextRC(30, 5).trimmed().toDouble(&ok);
    const bool high = ok && code >= 900;
    const auto mark = [&](int rowCol, int colCol, bool on) {
        const int row = int(book.NumberRC(30, rowCol));
        const int col = int(book.NumberRC(30, colCol));
        // A form without coordinates in these cells gives 0, and that mark is skipped.
        if (row < 1 || col < 1)
            return;
        // The selection comes before the font is asked for, since the recorded font is that of the
        // selected cell and the new font is applied to the selection.
        book.SetSelection(row, col, row, col);
        const sheet::FontInfo f = recorded ? recorded() : SelectedCellFont(book);
        book.SetFont(f.name, std::max(1, f.size20 / 20), f.bold, f.italic, on, false, f.color, false, on);
    };
    mark(17, 18, !high);
    mark(19, 20, high);
}

// Skips the dots of a "DD.MM.YYYY" text, so "31.12.2024" fills columns 7 to 14 with 3, 1, 1, 2, 2,
// 0, 2, 4. Positions beyond a shorter or empty text give empty cells.
void spreadDate(Workbook &book, int row)
{
    const QString t = book.TextRC(row, 5);
    const int positions[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i)
        book.SetTextRC(row, 7 + i, positions[i] < t.size() ? QString(t.at(positions[i])) : QString());
}

void clearPrescription(Workbook &book)
{
    struct R { int r1, c1, r2, c2; };
    // Covers the spread cells as well as column 5, because SpreadText leaves old characters behind
    // a shorter text. Row 30 is cleared only in columns 7 to 9, since columns 17 to 20 hold the
    // coordinates that markPrivilegeLevel reads.
    const R ranges[] = {{21, 5, 41, 5},  {22, 7, 22, 14}, {24, 7, 24, 14}, {26, 7, 26, 10}, {28, 7, 28, 14},
                        {30, 7, 30, 9},  {32, 7, 32, 20}, {34, 7, 34, 19}, {36, 5, 47, 20}};
    for (const R &r : ranges)
        book.ClearRange(r.r1, r.c1, r.r2, r.c2, sheet::kClearValues);
    book.SetSelection(102, 2, 102, 2);
}

// "1" becomes "001" and "83" becomes "083". An empty code stays empty, so the cell does not show
// zeros for a patient without a privilege.
QString paddedPrivilege(QString code)
{
    if (code.size() == 1)
        return QStringLiteral("00") + code;
    if (code.size() == 2)
        return QStringLiteral("0") + code;
    return code;
}

} // namespace

sheet::FontInfo SelectedCellFont(const Workbook &book)
{
    sheet::FontInfo f = book.Font();
    // The size is kept in twentieths of a point and rounded to whole points, so 190 (9.5 points)
    // becomes 200.
    f.size20 = int(std::lround(f.size20 / 20.0)) * 20;
    f.underline = f.strikeout = f.outline = f.shadow = false;
    return f;
}

std::optional<platform::ui::Message> FillPrescription(TDatamod &datamod, Workbook &book, const QString &code,
                                                      const RecordedFont &font)
{
    const ShownPatientRow p = currentPatient().RowOf(datamod);
    const ClientDataSet *lpu = datamod.cdsOurHospitals;
    clearPrescription(book);
    const auto entry = [&](int row, const QString &v) { book.SetEntryRC(row, 5, v); };
    const auto text = [&](int row, const QString &v) { book.SetTextRC(row, 5, v); };
    const CurrentPatient::Card &card = currentPatient().CardShown();

    // This branch returns on its own, and every other code falls through to the patient form
    // below.
    if (code == QStringLiteral("РЕЦЕПТ2")) {
        const QString series = fieldText(lpu, "F_SER_R");
        if (series.trimmed().isEmpty())
            return platform::ui::informationBox(QStringLiteral("Не задано значение серии рецепта в реквизитах ЛПУ"));
        text(44, series);
        auto &c = datamod.SQLConnection1;
        // Every try takes a number of the generator; a number already
        // written with this series is passed over.
        for (int tries = 0; tries < 1000000; ++tries) {
            // The number is asked for anew on each pass. The query after it returns null when no
            // prescription has this series and number, which ends the search.
            const int number = c.scalar(QStringLiteral("select F_NUM from RECEPTS_GEN_NUM")).toInt();
            const QVariant used = c.scalar(
                QStringLiteral("select first 1 1 from RECEPTS where RECEPT_SERIA=:P_S and RECEPT_NUMBER=:P_N"),
                {{QStringLiteral("P_S"), book.TextRC(44, 5)}, {QStringLiteral("P_N"), number}});
            if (used.isNull()) {
                text(45, QString::number(number));
                break;
            }
        }
        // The number is padded to seven places, so 1234 is spread as 0001234 over columns 7 to 13.
        SpreadText(book, 45, 7, book.TextRC(45, 5).rightJustified(7, QLatin1Char('0')).left(7));
        SpreadText(book, 44, 7, book.TextRC(44, 5));
        text(47, QString::number(CurrentLpuCode));
        text(34, fieldText(lpu, "F_NAME"));
        SpreadText(book, 34, 7, book.TextRC(34, 5));
        return std::nullopt;
    }

    const ClientDataSet *recepts = datamod.dataSet(QStringLiteral("cdsRecepts"));
    // With an open prescription record the date, the privilege and the doctor come from it.
    // Otherwise today's date and the patient's own privilege are used, and the doctor is left
    // blank.
    const bool receptOpen = recepts && recepts->Active();
    text(22, receptOpen ? fieldText(recepts, "RECEPT_DATE") : today());
    entry(23, patientName(p));
    text(24, fieldText(p, "BIRTHDAY"));
    QString address = card.address.settlement + QStringLiteral(", ") + card.address.street + QStringLiteral(", ")
                      + fieldText(p, "HOUSE_NUMBER");
    if (const QString korpus = fieldText(p, "KORPUS_NAME"); !korpus.trimmed().isEmpty())
        address += QLatin1Char('/') + korpus;
    // The flat is added only when it reads as a whole number above zero, so "0" and an empty value
    // leave it out.
    if (fieldText(p, "FLAT_NUMBER").trimmed().toInt() > 0)
        address += QStringLiteral(", кв.") + fieldText(p, "FLAT_NUMBER");
    entry(25, address);
    text(26, fieldText(p, "POLICY_SERIA"));
    entry(27, currentPatient().InsurerName());
    text(28, fieldText(p, "POLICY_NUM"));
    entry(29, CurrentLpuFullName);
    text(30, paddedPrivilege(receptOpen ? fieldText(recepts, "KODLG") : fieldText(p, "PRIVILEGE_KOD")));
    entry(31, fieldText(lpu, "F_ADDRESS_ON_LAWL"));
    entry(32, fieldText(p, "SNILS_KOD"));
    text(34, fieldText(lpu, "F_NAME"));
    // Has to follow the write to row 30, from which it takes the code.
    markPrivilegeLevel(book, font);
    if (receptOpen) {
        ClientDataSet *doctors = datamod.dataSet(QStringLiteral("cdsDoctor"));
        if (doctors && !doctors->Active())
            doctors->Open();
        const QString doctor = fieldText(recepts, "KODVR");
        text(36, doctor);
        // Without a match only the name in row 35 stays empty. The doctor's code is written and
        // spread either way.
        if (doctors && doctors->Locate(QStringLiteral("F_KODLG"), doctor))
            text(35, fieldText(doctors, "F_LAST_NAME") + QLatin1Char(' ') + fieldText(doctors, "F_FIRST_NAME")
                         + QLatin1Char(' ') + fieldText(doctors, "F_MIDDLE_NAME"));
        SpreadText(book, 36, 7, book.TextRC(36, 5));
    }
    spreadDate(book, 22);
    spreadDate(book, 24);
    for (int row : {26, 28, 30, 32, 34, 37, 41})
        SpreadText(book, row, 7, book.TextRC(row, 5));
    book.Recalc();
    return std::nullopt;
}

} // namespace reports
