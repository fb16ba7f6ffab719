// The extract "Выписка" and the control card "Д_карта" of the dispensary
// window, written into their report templates.
#include "dispensary/TDispensaryFM.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/CurrentPatient.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "reports/api/ReportLinks.h"

#include <QLabel>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;

namespace {

// Fills report templates with data about the current patient and his dispensary rows. A print
// button sets PrintKind, refreshes the editor and goes through acPrintExecute to print(), which
// picks the template, checks that printing is possible and hands FillPrint over as the callback
// that writes the cells. FillPrint writes the patient block first, then branches on PrintKind: a
// list of rows for the extract, the single current row for the card. PrintKind, DoctorSpeciality
// and the laMKBName label carry state from the window into the callback, so they must be set
// before printing starts.
const QString kExtract = QStringLiteral("Выписка");
const QString kCard = QStringLiteral("Карта");

// A field the dataset lacks reads as an empty string, so its cell stays blank instead of the print
// failing; a mistyped name therefore goes unnoticed.
QString text(const ClientDataSet &ds, const char *name)
{
    const platform::db::Field *f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// Null gives an empty string, and so does a value that cannot be read as a date, because an
// invalid QDate formats to nothing.
QString dayText(const QVariant &value)
{
    return value.isNull() ? QString() : value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QString day(const ClientDataSet &ds, const char *name)
{
    const platform::db::Field *f = ds.FindField(QString::fromLatin1(name));
    return f ? dayText(f->Value()) : QString();
}

// Same contract as the dataset overload, but for the patient row, whose FindField returns a value
// object tested for presence rather than a pointer.
QString text(const ShownPatientRow &p, const char *name)
{
    const PatientValue f = p.FindField(QString::fromLatin1(name));
    return f ? f.AsString() : QString();
}

QString day(const ShownPatientRow &p, const char *name)
{
    const PatientValue f = p.FindField(QString::fromLatin1(name));
    return f ? dayText(f.Value()) : QString();
}

} // namespace

void TDispensaryFM::tbPrintClick()
{
    PrintKind = kExtract;
    // Refreshes DoctorSpeciality, which FillPrint reads from the window and not from the dataset.
    FillEditor();
    acPrintExecute();
}

void TDispensaryFM::tbPrint2Click()
{
    PrintKind = kCard;
    FillEditor();
    acPrintExecute();
}

// The kind persists between calls, so Ctrl+P after a button repeats that button's document.
void TDispensaryFM::acPrintExecute()
{
    // Ctrl+P before either button prints what its hint says: the extract.
    if (PrintKind.isEmpty())
        PrintKind = kExtract;
    print();
}

void TDispensaryFM::print()
{
    // The card's kind and its template code differ: "Карта" is the kind, "Д_карта" the code looked
    // up in CAT.
    const QString code = PrintKind == kCard ? QStringLiteral("Д_карта") : QStringLiteral("Выписка");
    const auto printDocument = registry().Link(links::PrintReportDocument);
    if (!printDocument)
        return;
    // No template, or an empty one: nothing printed, nothing said.
    const int found = m_dm.SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"),
                                  {code})
                          .toInt();
    if (found == 0)
        return;
    // Checked after the template, so the message appears only when there is something to print.
    // FillPrint also builds the substitute patient number from this code.
    if (CurrentLpuCode == 0) {
        platform::ui::information(QStringLiteral("Не выбран код ЛПУ в меню \"Установки\""));
        return;
    }
    // The callback captures this and reads PrintKind again when it runs, so the window must
    // outlive it and the kind must not change in between.
    printDocument(this, code, [this](Workbook &b) { FillPrint(b); });
}

void TDispensaryFM::FillPrint(Workbook &b)
{
    const CurrentPatient::Card &card = currentPatient().CardShown();
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    // Clearing has to come before the writes, since both ranges cover cells filled below. Branches
    // that write nothing, such as a missing clinic row or a short extract, then leave blanks there
    // rather than template or earlier content.
    b.ClearRange(21, 5, 70, 5, platform::sheet::kClearAll);
    b.ClearRange(51, 3, 60, 8, platform::sheet::kClearAll);

    b.SetEntryRC(21, 5, text(p, "MEDCARD_KOD"));
    b.SetTextRC(22, 5, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    b.SetEntryRC(23, 5, QStringLiteral("ОМС"));
    b.SetEntryRC(24, 5, text(p, "LAST_NAME") + QLatin1Char(' ') + text(p, "FIRST_NAME") + QLatin1Char(' ')
                            + text(p, "MIDDLE_NAME"));
    b.SetEntryRC(25, 5, text(p, "GENDER").left(1));
    b.SetTextRC(26, 5, day(p, "BIRTHDAY"));
    b.SetEntryRC(27, 5, text(p, "DOCUMENT_NAME"));
    b.SetTextRC(27, 6, text(p, "DOCUMENT_SERIA_NAME") + QLatin1Char(' ') + text(p, "DOCUMENT_NUMBER"));
    QString address = text(p, "FULL_ADDRESS").trimmed();
    // Without a ready full address one is put together from the card and the row: house 5,
    // building 2, flat 14 end as ", 5/2, кв.14". A blank or zero flat adds nothing.
    if (address.isEmpty()) {
        address = card.address.settlement + QStringLiteral(", ") + card.address.street + QStringLiteral(", ")
                  + text(p, "HOUSE_NUMBER");
        if (const QString building = text(p, "KORPUS_NAME"); !building.trimmed().isEmpty())
            address += QLatin1Char('/') + building;
        if (const int flat = text(p, "FLAT_NUMBER").toInt(); flat > 0)
            address += QStringLiteral(", кв.") + text(p, "FLAT_NUMBER");
    }
    b.SetTextRC(28, 5, address);
    b.SetEntryRC(29, 5, text(p, "LOCALITY_NAME"));
    b.SetEntryRC(30, 5, text(p, "DISTRICT_KOD"));
    b.SetTextRC(31, 5, text(p, "POLICY_SERIA"));
    b.SetTextRC(32, 5, text(p, "POLICY_NUM"));
    b.SetEntryRC(33, 5, currentPatient().InsurerName());
    b.SetTextRC(34, 5, text(p, "KOD_PATIENT"));
    b.SetEntryRC(35, 5, text(p, "SOCIAL_STATUS_KOD"));
    b.SetEntryRC(36, 5, card.workPlace);
    b.SetEntryRC(37, 5, text(p, "PRIVILEGE_KOD"));
    b.SetEntryRC(38, 5, text(p, "INVALID_KOD"));
    b.SetTextRC(39, 5, card.lastFluorography.toString(QStringLiteral("dd.MM.yyyy")));
    b.SetEntryRC(40, 5, card.riskGroup);
    b.SetEntryRC(40, 7, card.riskGroupCode);
    b.SetEntryRC(41, 5, card.attachedClinic);

    // A patient without a SNILS gets a number made of the clinic's code and
    // his key, flagged "0".
    const QString snils = text(p, "SNILS_KOD");
    bool isNumber = false;
    snils.left(3).toInt(&isNumber);
    // The size test matters because "12" would also parse as a number. For "123-456-789 01"
    // left(11) gives "123-456-789" and mid(12, 2) gives "01", skipping the separator at index 11.
    if (isNumber && snils.size() >= 3) {
        b.SetEntryRC(42, 5, snils.left(11) + QLatin1Char(' ') + snils.mid(12, 2));
        b.SetTextRC(42, 6, QStringLiteral("1"));
    } else {
        // Zero padding gives the slices below fixed positions: key 12345 becomes "00012345", and
        // with clinic code 7 the cell reads "007-000-123 45".
        const QString key = QStringLiteral("%1").arg(currentPatient().Key(), 8, 10, QLatin1Char('0'));
        b.SetEntryRC(42, 5, QStringLiteral("%1").arg(CurrentLpuCode, 3, 10, QLatin1Char('0')) + QLatin1Char('-')
                                + key.mid(0, 3) + QLatin1Char('-') + key.mid(3, 3) + QLatin1Char(' ')
                                + key.mid(6, 2));
        b.SetTextRC(42, 6, QStringLiteral("0"));
    }
    if (const ClientDataSet *own = m_dm.cdsOurHospitals; own && own->Active() && !own->IsEmpty()) {
        b.SetEntryRC(43, 5, text(*own, "F_ADDRESS_ON_LAWL"));
        b.SetTextRC(44, 5, text(*own, "F_NAME"));
    }
    b.SetTextRC(45, 5, text(p, "LAST_NAME"));
    b.SetTextRC(46, 5, text(p, "FIRST_NAME"));
    b.SetTextRC(47, 5, text(p, "MIDDLE_NAME"));

    ClientDataSet &rows = *m_dm.dataSet(QStringLiteral("cdsDispensary"));
    ClientDataSet *privileges = m_dm.dataSet(QStringLiteral("cdsLgota"));
    // Gives an empty name when the dataset is absent or closed, the code is blank or no row
    // matches. The code is compared as an integer, so "05" finds 5.
    const auto privilegeName = [privileges](const QString &code) {
        if (!privileges || !privileges->Active() || code.trimmed().isEmpty())
            return QString();
        return privileges->Lookup(QStringLiteral("F_KOD"), code.trimmed().toInt(), QStringLiteral("F_NAME")).toString();
    };
    // Any kind other than the card is filled as the extract.
    if (PrintKind != kCard) {
        int line = 50;
        // Rows 50 to 56 hold at most seven entries. A row with a blank W1 is skipped without using
        // up a line, so the printed list has no gaps.
        for (rows.First(); !rows.Eof() && line <= 56; rows.Next()) {
            const QString code = text(rows, "W1").trimmed();
            if (code.isEmpty())
                continue;
            b.SetTextRC(line, 3, code);
            b.SetTextRC(line, 4, day(rows, "DATE_BEGIN"));
            b.SetTextRC(line, 5, day(rows, "DATE_BEGIN"));
            b.SetTextRC(line, 6, day(rows, "DATE_END"));
            b.SetTextRC(line, 8, privilegeName(code));
            ++line;
        }
        return;
    }
    // With no dispensary row the card still prints, carrying only the patient block written above.
    if (!rows.Active() || rows.IsEmpty())
        return;
    // The card describes the row the dataset stands on, so nothing before this point may move its
    // cursor when a card is printed.
    const QString code = text(rows, "W1").trimmed();
    b.SetTextRC(50, 3, code);
    b.SetTextRC(50, 4, day(rows, "DATE_LAST"));
    b.SetTextRC(50, 5, day(rows, "DATE_BEGIN"));
    b.SetTextRC(50, 6, day(rows, "DATE_END"));
    b.SetTextRC(50, 7, day(rows, "DATE_NEXT"));
    b.SetTextRC(50, 8, privilegeName(code));
    b.SetTextRC(51, 3, text(rows, "MKB"));
    // Taken from the window's label, not from the row, so it must already match the current row's
    // MKB code.
    b.SetTextRC(51, 4, laMKBName->text());
    const int doctor = text(rows, "KODVR").toInt();
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    // Locate puts the doctors dataset on the matching row, which the name fields below are read
    // from. If it fails, both the speciality and the name are left out.
    if (doctor > 0 && doctors && doctors->Active() && doctors->Locate(QStringLiteral("F_KOD"), doctor)) {
        b.SetTextRC(52, 3, DoctorSpeciality);
        // Surname and initials: "Иванов", "Иван", "Петрович" become "Иванов И.П.".
        QString name = text(*doctors, "F_LAST_NAME");
        if (const QString first = text(*doctors, "F_FIRST_NAME").trimmed(); !first.isEmpty())
            name += QLatin1Char(' ') + first.left(1);
        if (const QString middle = text(*doctors, "F_MIDDLE_NAME").trimmed(); !middle.isEmpty())
            name += QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
        b.SetTextRC(52, 4, name);
    }
    b.SetTextRC(53, 3, text(rows, "REASON_END"));
    b.SetTextRC(54, 3, day(rows, "DATE_INPUT"));
}
