/*
 * Fills a sheet's cells by row and column from three sources: the data module's current records,
 * the card's controls read through a callback, and the values the calling window passes in.
 * FillPatientDocument drives it: it clears the area, writes the patient block shared by all kinds,
 * then adds the block of the document's kind. The order matters because the visit and stay blocks
 * overwrite some cells of the patient block. Reading helpers turn missing data into empty text, so
 * most gaps print blank instead of stopping the print.
 */
#include "patients/PatientDocumentPrint.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/DocumentAddress.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/sheet/Workbook.h"

#include <QDate>
#include <QScopeGuard>

#include <memory>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace patients {

namespace {

// Latin-1 conversion is enough because the names passed here are plain ASCII column and control
// names.
QString F(const char *name) { return QString::fromLatin1(name); }

QString dateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// A column of a dataset's current row as text: "" when absent or NULL,
// dates "DD.MM.YYYY".
QString fieldText(const ClientDataSet *ds, const char *name)
{
    // A null, closed or empty dataset reads as blank, so callers can pass the data module's
    // pointers without checking them first.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    // FindField is used so that a column the dataset lacks gives empty text and the print goes on.
    const auto *f = ds->FindField(F(name));
    if (!f || f->IsNull())
        return {};
    // The test is on the value's own type, not the column's name. A date with a time loses the
    // time: 05.03.2024 14:30 prints as "05.03.2024".
    const QVariant v = f->Value();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return dateText(f->AsDate());
    return f->AsString();
}

// The same rules as fieldText for a bare value, such as a Lookup result or a cell read by row and
// column, where there is no field object to ask.
QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return dateText(v.toDate());
    return v.toString();
}

// Joined as the documents print a doctor: the surname, then the first name
// when there is one and only then the patronymic.
QString doctorName(const QString &last, const QString &first, const QString &middle)
{
    QString name = last;
    if (!first.trimmed().isEmpty()) {
        name += QLatin1Char(' ') + first;
        if (!middle.trimmed().isEmpty())
            name += QLatin1Char(' ') + middle;
    }
    return name;
}

// Reads whichever row the list's cursor stands on and does no search, so the caller decides whose
// name is printed. A null or closed list gives an empty name.
QString currentDoctorName(ClientDataSet *doctors)
{
    return doctorName(fieldText(doctors, "F_LAST_NAME"), fieldText(doctors, "F_FIRST_NAME"),
                      fieldText(doctors, "F_MIDDLE_NAME"));
}

// The visit editor's doctor code taken as a whole number (as the editor
// keeps it); an empty box is no doctor.
std::optional<int> doctorCode(const QString &text)
{
    // Spaces around the code are ignored: " 12 " gives 12, and a box of blanks counts as empty.
    // "0" is still a code, not a missing doctor.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int code = t.toInt(&ok);
    // Text such as "12a" or "12.5", or a number too large for an int, ends the fill with a
    // conversion error.
    if (!ok)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid integer value").arg(t));
    return code;
}

// Sets the patient id for the next opening of the parameters dataset. It must run while the
// dataset is closed and before Open, since the rows are chosen by this value.
void setConstParamsPatient(TDatamod &dm, ClientDataSet &params, int idp)
{
    // The id goes to the dataset's own P_IDP when it has one, otherwise to the query behind its
    // provider. With neither, nothing is set.
    if (params.Params().FindParam(QStringLiteral("P_IDP")))
        params.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
    else if (DataSetProvider *provider = dm.ProviderOf(&params); provider && provider->DataSet())
        provider->DataSet()->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
}

// Writes up to four diagnoses into rows 71-74, one per row. It clears nothing itself: columns 2-4
// of unused rows are blank only because FillPatientDocument emptied the whole area beforehand.
void writeDiagnoses(TDatamod &dm, Workbook &book)
{
    const ClientDataSet *diseases = dm.cdsDiseases;
    if (!diseases || !diseases->Active())
        return;
    ClientDataSet *indices = dm.openedDataSet("cdsIndices");
    // Column positions are found once, before the loop, because the cells are read by row and
    // column number. A missing column gives -1, which the reader below turns into an empty value.
    const auto column = [diseases](const char *name) {
        const auto *f = diseases->FindField(F(name));
        return f ? f->Index() : -1;
    };
    const int mkb = column("F_MKB_KOD"), caseKod = column("F_CASE_KOD"), dispType = column("F_DISP_TYPE"),
              endReason = column("F_DISP_END_REASON"), next = column("F_NEXT_D_VISIT_DATE");
    const auto at = [diseases](int row, int col) { return col < 0 ? QVariant() : diseases->ValueAt(row, col); };
    // An empty integer counts as 0.
    const auto number = [&](int row, int col) { return at(row, col).toInt(); };
    // The stored codes are zero-based positions in these lists, so their order must match the
    // codes: F_CASE_KOD 1 prints "-" and F_DISP_TYPE 2 prints "Снят".
    const QStringList cases = {QStringLiteral("+"), QStringLiteral("-")};
    const QStringList dispTypes = {QStringLiteral("Состоит"), QStringLiteral("Вновь взят"), QStringLiteral("Снят")};
    const QStringList reasons = {QStringLiteral("Выздоровление"), QStringLiteral("Переезд"), QStringLiteral("Смерть"),
                                 QStringLiteral("Иное")};
    // A code outside its list prints blank: F_DISP_TYPE 3 has no entry among the three texts.
    const auto item = [](const QStringList &items, int i) { return i >= 0 && i < items.size() ? items[i] : QString(); };
    // The rows as the editor's list holds them, the cursor left where it is.
    const int count = std::min(diseases->RecordCount(), 4);
    // Sheet rows follow the dataset's order: record 0 goes to row 71 and record 3 to row 74. A
    // fifth record is left out, because row 75 belongs to the cells FillVisitBlock writes next.
    for (int i = 0; i < count; ++i) {
        const int row = 71 + i;
        const QString code = valueText(at(i, mkb));
        QString name;
        // The diagnosis name comes from the reference list by its code. Without an open list the
        // name stays empty, but the code and the other columns are still written.
        if (indices && indices->Active())
            name = valueText(indices->Lookup(QStringLiteral("KOD_ALT"), code, QStringLiteral("DISPLAY_NAME")));
        book.SetTextRC(row, 2, name);
        book.SetTextRC(row, 3, code);
        book.SetTextRC(row, 4, item(cases, number(i, caseKod)));
        book.SetTextRC(row, 5, item(dispTypes, number(i, dispType)));
        book.SetTextRC(row, 6, item(reasons, number(i, endReason)));
        book.SetTextRC(row, 7, valueText(at(i, next)));
    }
}

// Writes the pregnancy details of the current visit. Its cleared range includes row 82, which is
// also the first prescription row, so it has to run before writePrescriptions or it would erase
// that row.
void writePregnancy(TDatamod &dm, Workbook &book)
{
    book.ClearRange(76, 2, 82, 7, sheet::kClearValues);
    // Without an open, non-empty visit dataset the query runs with id 0 instead of being skipped.
    const int visitId = dm.cdsVisit && dm.cdsVisit->Active() && !dm.cdsVisit->IsEmpty()
                            ? dm.cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger()
                            : 0;
    // The data module's shared query, made when missing; one made here goes
    // again afterwards.
    const bool made = dm.AdHocQuery == nullptr;
    if (made) {
        dm.AdHocQuery = new ClientDataSet(&dm);
        dm.AdHocQuery->SetConnection(&dm.SQLConnection1);
        dm.AdHocQuery->ReadOnly = true;
    }
    ClientDataSet &q = *dm.AdHocQuery;
    // The guard also runs on the early return for an empty result and when Open throws. The query
    // is closed before it is deleted, since q refers to that same object, and the pointer is reset
    // so that the next user does not find a deleted query.
    auto done = qScopeGuard([&dm, &q, made] {
        q.Close();
        if (made) {
            delete dm.AdHocQuery;
            dm.AdHocQuery = nullptr;
        }
    });
    // A query that was already there may still be open from another use, so it is closed before
    // its text changes. It keeps this new text afterwards.
    q.Close();
    q.SetCommandText(QStringLiteral("SELECT * FROM VISITS_PREG where ID_VISITS_PREG=:P_IDV"));
    q.Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(visitId);
    q.Open();
    if (q.IsEmpty())
        return;
    book.SetTextRC(76, 2, fieldText(&q, "WEEKS_IN_PREG"));
    book.SetTextRC(76, 5, fieldText(&q, "EMBRYO_HEIGHT"));
    book.SetTextRC(77, 2, fieldText(&q, "COMPLICATION"));
    book.SetTextRC(77, 5, fieldText(&q, "GROUP_RISK"));
    book.SetTextRC(77, 7, fieldText(&q, "PREG_ESTIMATION"));
}

// Lists the prescriptions the visit's doctor wrote for the patient on the day of the visit, at
// most four, in rows 82-85. When the visit, the doctor or his F_KODLG is missing, the rows stay
// cleared.
void writePrescriptions(TDatamod &dm, Workbook &book)
{
    book.ClearRange(82, 2, 85, 8, sheet::kClearValues);
    // Whatever fails here leaves the rows written so far: the print goes on.
    try {
        ClientDataSet *visit = dm.cdsVisit;
        if (!visit || !visit->Active() || visit->IsEmpty())
            return;
        const int doctorId = visit->FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger();
        if (doctorId <= 0)
            return;
        ClientDataSet *doctors = dm.openedDataSet("cdsDoctor");
        if (!doctors)
            return;
        const QVariant kodlg = doctors->Lookup(QStringLiteral("F_ID"), doctorId, QStringLiteral("F_KODLG"));
        if (!kodlg.isValid() || kodlg.isNull())
            return;
        // KODVR is compared as text, so the code is padded with zeros to five characters: 123
        // becomes "00123". A longer code is left as it is.
        const QString code = kodlg.toString().rightJustified(5, QLatin1Char('0'));
        // A local query, separate from the shared AdHocQuery, goes away with the block, also when
        // a read throws.
        ClientDataSet q;
        q.SetConnection(&dm.SQLConnection1);
        q.ReadOnly = true;
        q.SetCommandText(QStringLiteral(
            "select * from RECEPTS where PATIENT_ID=:P_IDP AND RECEPT_DATE=:P_D and KODVR=:P_KV"));
        q.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(
            visit->FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger());
        q.Params().ParamByName(QStringLiteral("P_D")).SetAsDate(visit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate());
        q.Params().ParamByName(QStringLiteral("P_KV")).SetAsString(code);
        q.Open();
        int row = 82;
        // The row limit stops the loop after row 85, so a fifth prescription is not printed and
        // the cells below are not touched.
        for (q.First(); !q.Eof() && row <= 85; q.Next(), ++row) {
            book.SetTextRC(row, 2, fieldText(&q, "RECEPT_DATE"));
            book.SetTextRC(row, 3, fieldText(&q, "RECEPT_SERIA"));
            book.SetTextRC(row, 4, fieldText(&q, "RECEPT_NUMBER"));
            book.SetTextRC(row, 5, fieldText(&q, "DRUG_KOD"));
            book.SetTextRC(row, 6, fieldText(&q, "KODVR"));
            book.SetTextRC(row, 7, fieldText(&q, "MKB_KOD"));
            book.SetTextRC(row, 8, fieldText(&q, "KODLG"));
        }
    } catch (const std::exception &) {
    }
}

} // namespace

// Kinds 1, 3 and 10 share one template although they are filled differently: 3 gets the visit
// block, 10 the stay block and 1 the patient block alone. Kind 7 has no template and gives an
// empty code.
QString DocumentTemplateCode(int kind)
{
    switch (kind) {
    case 1:
    case 3:
    case 10:
        return QStringLiteral("Талон");
    case 2:
        return QStringLiteral("Сведения");
    case 4:
        return QStringLiteral("Услуга");
    case 5:
        return QStringLiteral("Талон2");
    case 6:
        return QStringLiteral("Направление");
    case 8:
        return QStringLiteral("Справка");
    case 9:
        return QStringLiteral("История");
    default:
        return {};
    }
}

QString CaseMark(const QString &resultCode)
{
    const QString t = resultCode.trimmed();
    if (t.isEmpty())
        return QStringLiteral("2");
    bool ok = false;
    const int n = t.toInt(&ok);
    // Text that is not a number fails the conversion and falls through to "2". For example "18"
    // and "30" give "1", while "29" gives "2".
    if (ok && (n == 1 || n == 2 || n == 5 || n == 18 || n >= 30))
        return QStringLiteral("1");
    return QStringLiteral("2");
}

// Writes the cells common to all kinds, rows 21-70. It takes stored columns from the patient
// dataset and what is shown only on the card, such as names beside codes, from the callback. Some
// of these cells are defaults that a later block replaces, so it must run before the visit or stay
// block.
void FillPatientBlock(TDatamod &dm, Workbook &book, const CardText &card)
{
    const ClientDataSet *p = dm.cdsPatient;
    const ClientDataSet *lpu = dm.cdsOurHospitals;
    const auto T = [&book](int row, int col, const QString &v) { book.SetTextRC(row, col, v); };
    const auto E = [&book](int row, int col, const QString &v) { book.SetEntryRC(row, col, v); };
    // Written only when there is something to write.
    const auto Tset = [&book](int row, int col, const QString &v) {
        if (!v.isEmpty())
            book.SetTextRC(row, col, v);
    };
    // Asks for the control's visible text, not its tool tip.
    const auto text = [&card](const char *control) { return card(F(control), false); };
    const auto field = [p](const char *name) { return fieldText(p, name); };

    // The constant parameters of the patient.
    ClientDataSet *kin = dm.dataSet(QStringLiteral("cdsPatientConstParams"));
    // Changes a card keeps pending there (a new patient's) are not lost to
    // the read: the rows are then printed as they stand.
    if (kin && !(kin->Active() && kin->ChangeCount() > 0)) {
        // Closing first makes the dataset read again for the current patient; rows left from an
        // earlier one would otherwise print here. Id 0 is used when no patient dataset is open.
        kin->Close();
        setConstParamsPatient(dm, *kin, p && p->Active() ? p->FieldByName(QStringLiteral("IDP")).AsInteger() : 0);
        kin->Open();
    }
    const auto kinField = [kin](const char *name) { return fieldText(kin, name); };

    E(21, 2, CurrentUser.Login);
    const QString card_ = field("MEDCARD_KOD");
    // The patient's id stands in when no medical card number is stored: with an empty MEDCARD_KOD
    // and IDP 512 the cell shows 512.
    T(21, 5, card_.isEmpty() ? field("IDP") : card_);
    E(22, 2, CurrentUser.FIO);
    T(22, 3, field("DATE_DELETE"));
    T(22, 4, dateText(QDate::currentDate()));
    T(22, 7, field("SOGLASEN"));
    // A default payment kind. The visit and stay blocks overwrite this cell with their own; the
    // other kinds keep it.
    E(23, 5, QStringLiteral("ОМС"));
    E(24, 5, field("LAST_NAME") + QLatin1Char(' ') + field("FIRST_NAME") + QLatin1Char(' ') + field("MIDDLE_NAME"));
    Tset(24, 7, kinField("KIN_BIRTHDAY"));
    E(25, 5, field("GENDER"));
    Tset(25, 8, text("edMR"));
    T(26, 5, field("BIRTHDAY"));
    Tset(26, 6, text("edFaktAdr"));
    E(27, 5, field("DOCUMENT_NAME") + QStringLiteral(": серия ") + field("DOCUMENT_SERIA_NAME")
                 + QStringLiteral(" номер ") + field("DOCUMENT_NUMBER"));
    // DocumentAddress reads controls through a function of one argument, so the callback is
    // wrapped with the tool tip choice fixed to false.
    T(28, 5, core::DocumentAddress([&card](const QString &control) { return card(control, false); }));
    E(29, 5, field("LOCALITY_NAME"));
    E(30, 5, field("DISTRICT_KOD"));
    T(31, 5, field("POLICY_SERIA"));
    T(32, 5, field("POLICY_NUM"));
    E(33, 5, text("laInsuarance"));
    T(34, 5, field("KOD_PATIENT"));
    E(35, 5, field("SOCIAL_STATUS_KOD"));
    T(35, 6, text("laSocialStatus"));
    E(36, 5, text("laWPlace"));
    E(37, 5, field("PRIVILEGE_KOD"));
    E(38, 5, field("INVALID_KOD"));
    T(39, 5, text("dteLastFluo"));
    E(40, 5, text("laGroupRisk"));
    E(40, 7, text("edDBGroupRisk"));
    // The one cell here that takes a control's tool tip instead of its text.
    E(41, 5, card(QStringLiteral("edDBPatientHosp"), true));
    E(42, 5, field("SNILS_KOD"));
    E(43, 5, fieldText(lpu, "F_ADDRESS_ON_LAWL"));
    T(44, 5, fieldText(lpu, "F_NAME"));
    T(45, 5, field("LAST_NAME"));
    T(46, 5, field("FIRST_NAME"));
    T(47, 5, field("MIDDLE_NAME"));
    T(45, 7, kinField("KIN_LAST_NAME"));
    T(46, 7, kinField("KIN_FIRST_NAME"));
    T(47, 7, kinField("KIN_MIDDLE_NAME"));
    T(51, 7, field("TEL"));
    Tset(52, 5, field("EXAMINATION_DATE"));
    Tset(53, 5, field("INVALID_DATE_SET"));
    T(54, 5, field("WORK_CONDITION1"));
    T(55, 5, field("HEAVY_METALS"));
    T(56, 5, field("WORK_KIND"));
    T(57, 5, text("cbHealthGroup"));
    T(59, 2, text("edGP"));
    // Conditions 2-6 go to rows 59-63 in this order. WORK_CONDITION1 is not in the list because it
    // has its own cell in row 54.
    const char *conditions[] = {"WORK_CONDITION2", "WORK_CONDITION3", "WORK_CONDITION4", "WORK_CONDITION5",
                                "WORK_CONDITION6"};
    for (int i = 0; i < 5; ++i)
        T(59 + i, 5, field(conditions[i]));
    T(59, 7, text("lbVUZ"));
    T(60, 7, text("lbFakult"));
    T(61, 7, field("GRP"));
    T(64, 5, text("laWorkKindName"));
    T(65, 5, field("SNILS_BAD"));
    T(66, 5, text("laDistrict"));
    T(67, 5, text("laLgota"));
    T(68, 5, text("laRegion"));
    T(69, 5, text("edDBFakult"));
    T(70, 5, text("edDBGroup"));
}

// Adds a visit's values for kinds 3 and 6. It replaces the patient block's cells at row 22 column
// 7 and row 23 column 5, so it must follow FillPatientBlock.
void FillVisitBlock(TDatamod &dm, Workbook &book, const links::VisitDocumentValues &v)
{
    book.ClearRange(71, 5, 80, 7, sheet::kClearValues);
    const auto T = [&book](int row, int col, const QString &text) { book.SetTextRC(row, col, text); };
    T(22, 5, v.dteDBVisitDate);
    T(22, 7, v.dteDBVisitDate);
    T(23, 5, v.edDBPaymentKind);
    T(23, 7, v.laPaymentKind);
    T(25, 7, v.edDBVisitPurpose);
    T(25, 8, v.laVisitPurpose);
    T(26, 7, v.edDBResult);
    T(26, 8, v.laResult);
    T(26, 10, CaseMark(v.edDBResult));
    const QString extr = v.rgExtr.trimmed();
    // Only "1" and "2" are printed; any other value, including "0", leaves the cell empty.
    T(29, 7, extr == QLatin1String("1") || extr == QLatin1String("2") ? extr : QString());

    // The doctor: category mark L116 and name H48, both empty for a code
    // the doctors' list lacks.
    T(116, 12, QString());
    QString name;
    // An empty box skips the search and leaves mark and name blank. A code that is not a number
    // throws from here, after the cells above have already been written.
    if (const std::optional<int> code = doctorCode(v.edKodDoctor)) {
        ClientDataSet *doctors = dm.openedDataSet("cdsDoctor");
        const auto look = [&](const char *column) {
            return doctors ? doctors->Lookup(QStringLiteral("F_KOD"), *code, F(column)) : QVariant();
        };
        // Looking up the code by itself tests whether the doctor exists. Without this test an
        // unknown code would get the default mark "3" instead of none.
        const QVariant found = look("F_KOD");
        if (found.isValid() && !found.isNull()) {
            // Professions 10, 11 and 50 give "2", 57 gives "1" and the rest "3". An empty
            // profession converts to 0 and so also gives "3".
            const int profession = look("F_KOD_PROFESSION").toInt();
            QString mark = QStringLiteral("3");
            if (profession == 10 || profession == 11 || profession == 50)
                mark = QStringLiteral("2");
            else if (profession == 57)
                mark = QStringLiteral("1");
            T(116, 12, mark);
            name = doctorName(valueText(look("F_LAST_NAME")), valueText(look("F_FIRST_NAME")),
                              valueText(look("F_MIDDLE_NAME")));
        }
    }
    // The code is printed as typed even when the list has no such doctor; only the name beside it
    // stays empty.
    T(48, 5, v.edKodDoctor);
    T(48, 8, name);
    T(49, 5, v.edDBPlaceService);
    T(49, 8, v.laPlaceService);
    T(50, 2, v.laNameAnotherLPU);
    T(50, 5, v.edOtdelHint);
    T(51, 5, v.edNapr);
    // Diagnoses fill rows 71-74, the next four cells row 75, then come pregnancy and
    // prescriptions. Both of the latter clear their own ranges, which overlap in row 82, so their
    // order must be kept.
    writeDiagnoses(dm, book);
    T(75, 2, v.edMKB);
    T(75, 3, v.laPrich);
    T(75, 5, v.edDBTrauma);
    T(75, 7, v.laTrauma);
    writePregnancy(dm, book);
    writePrescriptions(dm, book);
}

// Writes a service's values in pairs, columns 5 and 7 of rows 71-78, and leaves the patient
// block's cells alone.
void FillServiceBlock(Workbook &book, const links::ServiceDocumentValues &s)
{
    book.ClearRange(71, 5, 80, 7, sheet::kClearValues);
    // The table holds references to the caller's strings, not copies, so it is valid only while
    // the passed values live, which covers this call.
    const struct { int row; const QString &e; const QString &g; } rows[] = {
        {71, s.dteDateN, s.dteDateK},   {72, s.ledKodvr, s.ledKodvrHint}, {73, s.ledLPUHint, {}},
        {74, s.ledDepHint, {}},         {75, s.medKodMKB, s.laMKB},       {76, s.ledKod, s.lbNameUsl},
        {77, s.ledKolvo, s.ledSumma},   {78, s.ledNaprNum, s.dteDateNapr},
    };
    for (const auto &r : rows) {
        book.SetTextRC(r.row, 5, r.e);
        // Rows 73 and 74 have no second value, so their column 7 is not written and stays as the
        // clearing above left it.
        if (r.row != 73 && r.row != 74)
            book.SetTextRC(r.row, 7, r.g);
    }
}

// Adds a stay's values for kind 10, into many of the cells the visit block uses. Like that block
// it overwrites the patient block's row 22 column 7 and row 23 column 5, so it must come after it.
void FillStayBlock(TDatamod &dm, Workbook &book, const links::StayDocumentValues &s)
{
    book.ClearRange(71, 5, 80, 7, sheet::kClearValues);
    const auto T = [&book](int row, int col, const QString &text) { book.SetTextRC(row, col, text); };
    T(22, 5, s.dteDateBegin);
    T(22, 7, s.dteDateBegin);
    T(23, 5, s.edPaymentKind);
    T(23, 7, s.laPaymentKindName);
    // The same flag drives two cells: when set, this one is "1" and row 29 column 7 is "2"; when
    // not, this one is "4" and the other is blank.
    T(25, 7, s.cbNeotl ? QStringLiteral("1") : QStringLiteral("4"));
    T(25, 8, QString());
    T(26, 7, s.edResult);
    T(26, 8, s.laResultName);
    T(26, 10, QStringLiteral("1"));
    T(29, 7, s.cbNeotl ? QStringLiteral("2") : QString());
    T(48, 5, s.edDoctor);
    // The name comes from the current row of the doctors' list and is not looked up by edDoctor,
    // so it depends on where the cursor was left before the call.
    T(48, 8, currentDoctorName(dm.openedDataSet("cdsDoctor")));
    T(49, 5, QStringLiteral("5"));
    T(49, 8, QStringLiteral("Приемный покой"));
    T(50, 2, CurrentLpuFullName);
    T(50, 5, s.laOtdelName);
    T(71, 2, s.edMKB_Main1);
    T(71, 3, s.laMKBMain1Name);
    T(72, 2, s.edMKB_Dif2);
    T(72, 3, s.laMKBDif2Name);
    T(73, 2, s.edMKB_Accompany3);
    T(73, 3, s.laMKBAccompany3Name);
    T(74, 2, s.edMKB_Accompany4);
    T(74, 3, s.laMKBAccompany4Name);
    T(75, 5, s.edTrauma);
    T(75, 7, s.laTraumaName);
}

std::optional<platform::ui::Message> FillCouponReferralBlock(Workbook &book, const QStringList &strings)
{
    book.ClearRange(71, 5, 80, 7, sheet::kClearValues);
    const struct { int row, col; } cells[] = {{71, 5}, {71, 6}, {72, 5}, {72, 6}};
    // Strings fill the cells across and then down. Three strings leave row 72 column 6 blank, and
    // strings after the fourth are ignored.
    for (int i = 0; i < 4 && i < strings.size(); ++i)
        book.SetTextRC(cells[i].row, cells[i].col, strings[i]);
    // The box is returned, not shown, and is built after the writing, so the caller gets both the
    // partly filled sheet and the message.
    if (strings.size() < 4)
        return platform::ui::errorBox(QStringLiteral("Ошибка параметров печати."), QStringLiteral("Ошибка"));
    return std::nullopt;
}

// Entry point for a whole document. An error thrown by a block passes to the caller and leaves the
// sheet partly filled.
std::optional<platform::ui::Message> FillPatientDocument(TDatamod &dm, Workbook &book,
                                                         const links::PatientDocument &document, const CardText &card)
{
    // Clearing comes first because several cells are written only when they have a value, and an
    // old value would otherwise remain. L116 lies outside this range and is reset only by the
    // visit block.
    book.ClearRange(21, 2, 89, 30, sheet::kClearValues);
    FillPatientBlock(dm, book, card);
    switch (document.kind) {
    case 3:
    case 6:
        FillVisitBlock(dm, book, document.visit);
        break;
    case 4:
        FillServiceBlock(book, document.service);
        break;
    case 5:
        // The one kind that can hand back a message; the others end with none.
        return FillCouponReferralBlock(book, document.strings);
    case 10:
        FillStayBlock(dm, book, document.stay);
        break;
    // Kinds without a block of their own, such as 1, 2, 8 and 9, print the patient block alone. An
    // unknown kind is not an error here.
    default:
        break;
    }
    return std::nullopt;
}

} // namespace patients
