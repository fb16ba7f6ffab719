/*
 * Copies the remembered pattern visits, with their diagnoses, services and cards, to the current
 * patient as one case. For each pattern visit the order is fixed: a new visit number, the visit
 * row, its diagnoses, its services, then the cards, since the later rows carry the visit's number.
 * Visits and diagnoses are written by VisitRoutines and mirrored in the datasets, while services
 * and cards are written by applying the datasets' own changes. The globals VisitCostPreset and
 * SharedAmount carry the price to the visit insert. A scope guard puts the shared state back on
 * each way out after the handlers are detached.
 */
#include "patients/PatternVisitCopy.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/routines/RightCheck.h"

#include <QScopeGuard>

using platform::db::ClientDataSet;
using platform::db::Field;
using platform::db::FieldKind;

namespace patients {

namespace {

// Every stored column of `to`'s current row that `from` has, except `skip`.
void copyRow(const ClientDataSet &from, ClientDataSet &to, const QStringList &skip = {})
{
    // The target's columns lead, so columns found only in the source are ignored. Calculated
    // fields are skipped on both sides, and nulls are copied as nulls.
    for (int i = 0; i < to.FieldCount(); ++i) {
        Field &f = to.Fields(i);
        if (f.Kind() != FieldKind::Data || skip.contains(f.FieldName(), Qt::CaseInsensitive))
            continue;
        if (const Field *src = from.FindField(f.FieldName()); src && src->Kind() == FieldKind::Data)
            f.SetValue(src->Value());
    }
}

// A column the dataset lacks is skipped silently, so one list of assignments can serve tables with
// different columns.
void set(ClientDataSet &ds, const char *field, const QVariant &value)
{
    if (Field *f = ds.FindField(QString::fromLatin1(field)))
        f->SetValue(value);
}

// A missing column reads as null, which then converts to 0, an empty text or an invalid date.
QVariant value(const ClientDataSet &ds, const char *field)
{
    const Field *f = ds.FindField(QString::fromLatin1(field));
    return f ? f->Value() : QVariant();
}

// Runs the named procedure and takes the new key from its F_ID parameter. The name must be one the
// data module knows, as the result is dereferenced at once.
int newId(TDatamod &dm, const char *generator)
{
    StoredProc &sp = *dm.storedProc(QString::fromLatin1(generator));
    sp.ExecProc();
    return sp.ParamByName(QStringLiteral("F_ID")).AsInteger();
}

// The pattern card copied as the patient's card of the new visit; `emptied`
// are the measurements taken anew, `zeroed` set to 0.
void copyCard(TDatamod &dm, ClientDataSet &pattern, const QString &table, const char *generator,
              const ClientDataSet &visit, const QStringList &emptied, const QStringList &zeroed)
{
    // Without a remembered card there is nothing to copy, and the visit simply gets none.
    if (!pattern.Active() || pattern.IsEmpty())
        return;
    // The store holds the pattern visit's card once for each visit taken.
    pattern.First();
    const ClientDataSet &patient = *dm.cdsPatient;
    ClientDataSet cards;
    cards.SetConnection(&dm.SQLConnection1);
    // The table name is pasted into the text, so it must come from the code, as both calls below
    // do. The rows read give the dataset its columns; the copy is then appended to them.
    cards.SetCommandText(QStringLiteral("select * from %1 T1 where T1.IDP = :P_IDP AND T1.IDV> :P_IDV ORDER BY "
                                        "DAT_B_DD desc")
                             .arg(table));
    cards.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(value(patient, "IDP").toInt());
    cards.Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(0);
    cards.Open();
    cards.Append();
    // The pattern goes in first, so that the assignments after it replace its keys, policy, user
    // and input date with those of the new visit and the current patient.
    copyRow(pattern, cards);
    set(cards, "ID", newId(dm, generator));
    set(cards, "IDV", value(visit, "F_ID"));
    set(cards, "IDP", value(patient, "IDP"));
    set(cards, "SMO", value(patient, "COMPANY_KOD"));
    set(cards, "POLSER", value(patient, "POLICY_SERIA"));
    set(cards, "POLNUM", value(patient, "POLICY_NUM"));
    set(cards, "VPOLIS", value(patient, "VPOLICY"));
    set(cards, "DATE_POL", value(patient, "POLICE_DATE_BEGIN"));
    set(cards, "USER_ID", CurrentUser.ID);
    set(cards, "DATE_INPUT", value(visit, "F_DATE_INPUT"));
    // Emptying comes after copyRow, or the pattern's measurements would return. FieldByName is
    // used here instead of set, so these names are expected to exist in the table.
    for (const QString &f : emptied)
        cards.FieldByName(f).SetValue(QVariant());
    for (const QString &f : zeroed)
        cards.FieldByName(f).SetAsInteger(0);
    cards.Post();
    // Post keeps the row in the local dataset; this call sends it to the database.
    platform::db::applyChangesOrThrow(cards);
    cards.Close();
}

// Gathers the arguments of the visit insert from the dataset's current row, so the row must be
// completely filled before this is called.
VisitRoutines::VisitArgs visitArgs(const ClientDataSet &v)
{
    const auto i = [&v](const char *f) { return value(v, f).toInt(); };
    const auto t = [&v](const char *f) { return value(v, f).toString(); };
    const auto d = [&v](const char *f) { return value(v, f).toDate(); };
    VisitRoutines::VisitArgs a;
    a.visitId = i("F_ID");
    a.patientId = i("F_PATIENT_ID");
    a.dateVisit = d("F_DATE_VISIT");
    a.purpose = i("F_PURPOSE");
    a.whereServ = i("F_WHERE_SERV_KOD");
    a.payment = i("F_PAYMENT");
    a.doctor = i("F_DOCTOR_ID");
    a.result = i("F_RESULT_KOD");
    a.another = i("F_ANOTHER_HOSP_KOD");
    a.otdel = i("OTDEL");
    a.naprNum = t("NAPR_NUM");
    a.trauma = i("F_TRAUMA_ID");
    a.listvn = i("F_LIST_VN_ID");
    a.careGender = t("F_CARE_GENDER");
    a.polSeria = t("F_POLUS_SERIA");
    a.polNum = t("F_POLUS_NUMBER");
    const QVariant company = value(v, "F_INSUR_COMPANY_KOD");
    // A null company becomes -1, which keeps it apart from a real code 0. The other numbers turn
    // null into 0.
    a.company = company.isNull() ? -1 : company.toInt();
    a.handle = i("F_HANDLE_ID");
    a.dateInput = d("F_DATE_INPUT");
    a.datePlan = d("DATE_PLAN");
    a.datePol = d("DATE_POL");
    a.mkbTr = t("MKB_TR");
    return a;
}

} // namespace

PatternCopy CopyPatternVisits(TDatamod &dm, bool todayInputDate)
{
    PatternCopy out;
    // A failed write's box, if any; whether it was written.
    const auto written = [&out](const platform::db::ApplyResult &result) {
        if (const auto box = routines::WriteErrorBox(result))
            out.boxes << *box;
        return result.written;
    };
    ClientDataSet &patient = *dm.cdsPatient;
    ClientDataSet &visits = *dm.cdsVisit;
    ClientDataSet &diseases = *dm.cdsDiseases;
    ClientDataSet &services = *dm.cdsServ;
    ClientDataSet &pv = *dm.PatternVisits;
    ClientDataSet &pd = *dm.PatternDiseases;
    ClientDataSet &ps = *dm.PatternServices;
    // Returns before any handler is detached, with nothing copied and no box.
    if (!patient.Active() || patient.IsEmpty() || !pv.Active())
        return out;
    const int idp = patient.FieldByName(QStringLiteral("IDP")).AsInteger();

    // Services and diagnoses are reopened for this patient, so that the appended rows join his own
    // and not those of a patient shown earlier.
    services.Close();
    services.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(idp);
    services.Open();
    diseases.Close();
    diseases.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).SetAsInteger(idp);
    diseases.Open();
    // The duplicate check reads the patient's visits.
    if (!visits.Active() || value(visits, "F_PATIENT_ID").toInt() != idp)
        dm.ReopenVisits(idp, QString());

    // The editor's callbacks and the card refresh stay quiet while rows
    // are appended.
    auto beforeEdit = std::exchange(visits.BeforeEdit, nullptr);
    // The exchange keeps the old handler for the guard below and leaves none in its place.
    auto afterPost = std::exchange(visits.AfterPost, nullptr);
    auto afterScroll = std::exchange(visits.AfterScroll, nullptr);
    // Runs on early returns and on exceptions alike. Without it the preset price would affect
    // later visits and the list would stay without its handlers.
    auto restore = qScopeGuard([&] {
        VisitCostPreset = false;
        // The rows are in the database already.
        visits.MergeChangeLog();
        visits.BeforeEdit = beforeEdit;
        visits.AfterPost = afterPost;
        visits.AfterScroll = afterScroll;
        // The diagnoses were written by InsertDisease. The rows in this dataset are not applied,
        // and closing it drops them.
        diseases.Close();
    });

    pv.First();
    if (pv.IsEmpty())
        return out;
    VisitRoutines routines(dm);
    int visitId = 0;
    int handle = 0;
    // Gives the first visit its number and proposes the case number. A failure here stops the work
    // before any row is appended.
    if (!written(routines.GetNewVisitIds(true, visitId, handle)))
        return out;
    int &copied = out.copied;
    for (; !pv.Eof(); pv.Next()) {
        // Kept to pick this visit's rows out of the pattern's diagnoses and services, which hold
        // those of all its visits.
        const int patternId = value(pv, "F_ID").toInt();
        // Copies already posted are in this dataset too, so a pattern with two visits of the same
        // date and doctor stops at the second one.
        if (visits.Locate(QStringLiteral("F_DATE_VISIT;F_DOCTOR_ID"),
                          QVariantList{value(pv, "F_DATE_VISIT"), value(pv, "F_DOCTOR_ID")})) {
            out.boxes << platform::ui::informationBox(
                QStringLiteral("Такие посещения (дата и врач) уже вводились.\r\rВ добавлении отказано."));
            break;
        }
        // The first copy uses the numbers taken before the loop. Later ones take a new visit
        // number but stay in the same case, so the second result is dropped.
        if (copied > 0) {
            int unused = 0;
            if (!written(routines.GetNewVisitIds(false, visitId, unused)))
                break;
        }

        visits.Append();
        // The pattern's values come first; the new numbers and the current patient's policy data
        // are then laid over them.
        copyRow(pv, visits);
        set(visits, "F_ID", visitId);
        set(visits, "F_HANDLE_ID", handle);
        set(visits, "F_PATIENT_ID", idp);
        set(visits, "F_POLUS_SERIA", value(patient, "POLICY_SERIA"));
        set(visits, "F_POLUS_NUMBER", value(patient, "POLICY_NUM"));
        set(visits, "F_INSUR_COMPANY_KOD", value(patient, "COMPANY_KOD"));
        set(visits, "F_CARE_GENDER", value(patient, "VPOLICY"));
        set(visits, "DATE_POL", value(patient, "POLICE_DATE_BEGIN"));
        set(visits, "F_HOSPITAL_KOD", value(patient, "MY_HOSPITAL_KOD"));
        if (todayInputDate)
            set(visits, "F_DATE_INPUT", QDate::currentDate());
        // No tariff look-up without the editor: the copy keeps the
        // pattern's price.
        VisitCostPreset = true;
        const Field *cost = pv.FindField(QStringLiteral("COST"));
        // Without a COST column the preset price is 0.
        SharedAmount = cost ? cost->AsFloat() : 0.0;
        // Read after all the assignments above, because it takes the row as it stands now.
        VisitRoutines::VisitArgs args = visitArgs(visits);
        // The copies open one new case: its number, proposed above, is
        // drawn again at the first insert under the patient's lock, as the
        // editor's save draws it, and the rest take the one drawn.
        args.drawHandle = copied == 0;
        if (!written(routines.InsertVisit(args))) {
            // The row was not written, so the appended one is dropped and the list shows what the
            // database holds.
            visits.Cancel();
            break;
        }
        // Read back after the insert because the number may differ from the one proposed. The
        // following copies receive it through this variable.
        handle = value(visits, "F_HANDLE_ID").toInt();
        visits.Post();
        // Counted before the diagnoses are tried; a refused diagnosis takes it back below.
        ++copied;

        for (pd.First(); !pd.Eof(); pd.Next()) {
            if (value(pd, "F_VISIT_ID").toInt() != patternId)
                continue;
            diseases.Append();
            // F_ID is left out so that the copy does not carry the key of the pattern's diagnosis.
            copyRow(pd, diseases, {QStringLiteral("F_ID")});
            set(diseases, "F_VISIT_ID", visitId);
            const auto n = [&pd](const char *f) { return value(pd, f).toInt(); };
            VisitRoutines::DiseaseArgs args;
            args.dispType = n("F_DISP_TYPE");
            args.dispEndReason = n("F_DISP_END_REASON");
            args.dopkons = n("F_DOPKONS");
            args.lechen = n("F_LECHEN");
            args.reabil = n("F_REABIL");
            args.vmp = n("F_VMP");
            args.vdopkons = n("F_VDOPKONS");
            args.vlechen = n("F_VLECHEN");
            args.vreabil = n("F_VREABIL");
            args.vvmp = n("F_VVMP");
            QString message;
            // The result is not tested here: a failed write adds its box, and the message below
            // decides whether to go on.
            written(
                routines.InsertDisease(visitId, n("F_CASE_KOD"), message, value(pd, "F_MKB_KOD").toString(), args));
            if (!message.isEmpty()) {
                diseases.Cancel();
                // "@@@": the insert's error box is there already.
                if (message != QLatin1String("@@@"))
                    out.boxes << platform::ui::informationBox(message);
                // The visit is already in the database, so it is removed there first and then from
                // the local list. Visits finished earlier are not touched.
                written(routines.TakeBackVisit(visitId));
                if (visits.Locate(QStringLiteral("F_ID"), visitId))
                    visits.Delete();
                --copied;
                return out;
            }
            diseases.Post();
        }

        for (ps.First(); !ps.Eof(); ps.Next()) {
            if (value(ps, "IDV").toInt() != patternId)
                continue;
            services.Append();
            // Copies the old IDS as well, so the new key must be assigned after this.
            copyRow(ps, services);
            set(services, "IDS", newId(dm, "spIDServices"));
            set(services, "IDV", visitId);
            set(services, "PATIENT_ID", idp);
            set(services, "SMO", value(patient, "COMPANY_KOD"));
            set(services, "POLSER", value(patient, "POLICY_SERIA"));
            set(services, "POLNUM", value(patient, "POLICY_NUM"));
            set(services, "VPOLIS", value(patient, "VPOLICY"));
            set(services, "DATE_POL", value(patient, "POLICE_DATE_BEGIN"));
            services.Post();
        }
        // Sent visit by visit, after the visit itself has been inserted, as the services refer to
        // it through IDV.
        platform::db::applyChangesOrThrow(services);

        // The cards go with the visits of the doctors who fill them.
        ClientDataSet *doctors = dm.dataSet(QStringLiteral("cdsDoctor"));
        // Here and below, continue skips the cards alone; the loop still moves to the next pattern
        // visit.
        if (!doctors)
            continue;
        if (!doctors->Active())
            doctors->Open();
        if (!doctors->Locate(QStringLiteral("F_ID"), value(pv, "F_DOCTOR_ID")))
            continue;
        const int speciality = value(*doctors, "F_KOD_PROFESSION").toInt();
        // Visits of doctors with other profession codes get no cards.
        if (speciality != 10 && speciality != 11)
            continue;
        // The visits dataset still stands on the copy just posted, and copyCard takes the visit
        // number and input date from that row.
        copyCard(dm, *dm.PatternDDCards, QStringLiteral("PAT_KARTA_DD"), "FspID_DD", visits,
                 {QStringLiteral("WEIGHT"), QStringLiteral("WEIGHT_IND"), QStringLiteral("TALIA"),
                  QStringLiteral("MKB1"), QStringLiteral("MKB2"), QStringLiteral("MKB3"), QStringLiteral("SAD"),
                  QStringLiteral("DAD")},
                 {QStringLiteral("DU1"), QStringLiteral("DU2"), QStringLiteral("DU3")});
        // This card has no columns to set to 0; its weight and height are emptied.
        copyCard(dm, *dm.PatternExamCards, QStringLiteral("MEDOSM"), "FspID_MO", visits,
                 {QStringLiteral("WEIGHT"), QStringLiteral("HEIGHT")}, {});
    }
    return out;
}

} // namespace patients
