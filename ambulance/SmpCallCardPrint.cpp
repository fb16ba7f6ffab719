// The call card "СМПлист": the patient of the list, the login state and
// the call as the panel shows it, written cell by cell. T cells take the
// text as it is, E cells as if typed (numbers and dates become values).
#include "ambulance/TSMPCallsFM.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"

using platform::db::ClientDataSet;

namespace {

// Turns a code into its name through one of the module's reference datasets, opening it if needed.
// A null, zero or negative code, an unknown dataset or a code that is not found gives an empty
// string, so the cell stays blank. It leaves the dataset's current row on the match.
QString lookUp(const char *bookName, const QVariant &code, const char *key = "F_KOD", const char *name = "F_NAME")
{
    ClientDataSet *b = Datamod ? Datamod->dataSet(QString::fromLatin1(bookName)) : nullptr;
    if (!b || code.isNull() || code.toInt() <= 0)
        return {};
    if (!b->Active())
        b->Open();
    return b->Locate(QString::fromLatin1(key), code) ? b->FieldByName(QString::fromLatin1(name)).AsString() : QString();
}

QString variantText(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

// Fills an already loaded template. Patient data come from the current patient's row and call data
// from the panel's texts, so what has been entered but not saved is printed too. Cells are
// addressed by fixed row and column, so the template and these numbers have to change together.
void TSMPCallsFM::FillCallCard(platform::sheet::Workbook &b) const
{
    b.ClearRange(21, 2, 89, 10, platform::sheet::kClearValues);
    // The first body cell: below the template's head, after its side columns.
    const int headHeight = b.TextRC(1, 1).mid(6, 5).trimmed().toInt();
    const int firstBodyRow = 99 + headHeight + 1;
    b.SetSelection(firstBodyRow, 3, firstBodyRow, 3);

    const auto T = [&b](int r, int c, const QString &v) { b.SetTextRC(r, c, v); };
    const auto E = [&b](int r, int c, const QString &v) { b.SetEntryRC(r, c, v); };
    const ShownPatientRow p = currentPatient().RowOf(Datamod);
    const bool patient = p.Has();
    // Both readers give null or empty text when no patient is current, so the lines below need no
    // check of their own and leave their cells blank.
    const auto pv = [&](const char *c) { return patient ? p.FieldByName(QString::fromLatin1(c)).Value() : QVariant(); };
    const auto ps = [&](const char *c) { return patient ? p.FieldByName(QString::fromLatin1(c)).AsString() : QString(); };
    const AmbulanceCallPanel panel = PanelTexts();

    E(21, 2, CurrentUser.Login);
    // Without a card number, the key of the call's patient: the panel's, or
    // for a call not yet written the current patient's.
    const int key = panel.patientId > 0 ? panel.patientId : currentPatient().Key();
    // The card number comes first, then the key, then nothing. With no card number and key 57 the
    // cell shows "57"; without a patient row it stays empty even if the panel has a key.
    T(21, 7, !ps("MEDCARD_KOD").isEmpty() ? ps("MEDCARD_KOD") : patient && key > 0 ? QString::number(key) : QString());
    E(22, 2, CurrentUser.FIO);
    T(22, 7, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    E(23, 7, QStringLiteral("ОМС"));
    E(24, 7, ps("LAST_NAME") + QLatin1Char(' ') + ps("FIRST_NAME") + QLatin1Char(' ') + ps("MIDDLE_NAME"));
    E(25, 7, ps("GENDER"));
    // Dates are written as text so that they keep the day.month.year form; entered as if typed
    // they would become date values shown in the cell's own format.
    T(26, 7, pv("BIRTHDAY").isNull() ? QString() : pv("BIRTHDAY").toDate().toString(QStringLiteral("dd.MM.yyyy")));
    E(27, 7, ps("DOCUMENT_NAME") + QStringLiteral(": серия ") + ps("DOCUMENT_SERIA_NAME") + QStringLiteral(" номер ")
                 + ps("DOCUMENT_NUMBER"));
    // An empty address is not written at all; the cell has already been emptied by the clearing
    // above.
    if (const QString address = ps("FULL_ADDRESS"); !address.isEmpty())
        T(28, 7, address);
    E(29, 7, ps("LOCALITY_NAME"));
    T(30, 7, panel.age + QLatin1Char(' ') + panel.ageUnit);
    E(30, 20, ps("DISTRICT_KOD"));
    T(31, 7, variantText(panel.polSer));
    T(32, 7, variantText(panel.polNum));
    E(33, 7, variantText(panel.smo));
    T(34, 7, ps("KOD_PATIENT"));
    E(35, 7, ps("SOCIAL_STATUS_KOD"));
    T(35, 7, lookUp("cdsSocial", pv("SOCIAL_STATUS_KOD")));
    E(36, 7, lookUp("cdsWPlaces", pv("WORKING_PLACE_KOD"), "KOD", "NAME"));
    E(37, 7, ps("PRIVILEGE_KOD"));
    E(38, 7, ps("INVALID_KOD"));
    T(39, 7, pv("DATE_FLUO").isNull() ? QString() : pv("DATE_FLUO").toDate().toString(QStringLiteral("dd.MM.yyyy")));
    E(40, 7, ps("GROUP_RISK_KOD"));
    E(41, 7, CurrentLpuFullName);
    E(42, 7, ps("SNILS_KOD"));
    ClientDataSet *own = Datamod->cdsOurHospitals;
    // The hospital's own row is used only if its dataset is already open and has a row; unlike
    // lookUp, this does not open it.
    const bool ownRow = own && own->Active() && !own->IsEmpty();
    E(43, 7, ownRow ? own->FieldByName(QStringLiteral("F_ADDRESS_ON_LAWL")).AsString() : QString());
    T(44, 7, ownRow ? own->FieldByName(QStringLiteral("F_NAME")).AsString() : QString());
    T(45, 7, ps("LAST_NAME"));
    T(46, 7, ps("FIRST_NAME"));
    T(47, 7, ps("MIDDLE_NAME"));
    T(48, 7, ps("TEL"));
    T(50, 7, panel.callDate);
    E(50, 10, variantText(panel.callNumber));
    const QString times[] = {panel.callTime, panel.pered, panel.begin, panel.arrival, panel.goTime,
                             panel.mo,       panel.end,   panel.inSmp, panel.totalTime};
    // The nine times go into every second column: 7 for the call time, 9 for the next, up to 7 + 2
    // * 8 = 23 for the total. Their order in the array is the order on the card.
    for (int i = 0; i < 9; ++i)
        T(51, 7 + 2 * i, times[i]);
    T(52, 7, panel.address);
    T(53, 7, panel.callType);
    T(53, 9, panel.callParam);
    T(54, 7, panel.placeCall);
    T(54, 10, panel.drinked ? QStringLiteral("Да") : QStringLiteral("Нет"));
    T(54, 14, panel.laterReason);
    T(55, 7, panel.staff);
    T(55, 10, panel.target);
    T(55, 12, panel.trauma);
    T(56, 10, panel.mkbName);
    T(56, 7, panel.mkb);
    T(57, 7, panel.difficulties);
    T(58, 7, panel.helpWhere);
    T(59, 7, panel.effect);
    T(60, 7, panel.whatToDo);
    T(61, 7, panel.howToCar);
    T(62, 7, panel.result);
    T(63, 7, panel.hospitalName);
    T(64, 7, panel.doctorLabel);
}
