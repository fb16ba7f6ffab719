// The documents and cards opened from the visit editor: the dispanserisation
// and examination cards (F10 and its neighbours), the cost certificate, the
// visit history's rows, the dispensary-observation services, the treatment
// button and the visit's id in the status bar. Cards and windows of other
// libraries are reached through the registry.
#include "visits/TVisitsFM.h"

#include "visits/VisitCommandRules.h"
#include "visits/VisitDocuments.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::db::ClientDataSet;

namespace {

// P_IDV is a lower bound, not a match: with 0, as openCards sets it, the query returns the
// patient's cards for visit ids from 0 up. openCards fills P_IDP and P_IDV by name, so the four
// card queries must keep both.
const QString kDDCardsSql = QStringLiteral(
    "select * from PAT_KARTA_DD T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");
const QString kExamCardsSql = QStringLiteral(
    "select * from MEDOSM T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");
const QString kInDepthCardsSql = QStringLiteral(
    "select * from PAT_KARTA_UDD T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");
const QString kReproductiveCardsSql = QStringLiteral(
    "select * from PAT_KARTA_DRZ T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");

// A field's text as an integer; the conversion error's box otherwise.
std::optional<int> shownInteger(const QLineEdit *edit)
{
    // Spaces around the number are accepted, so " 17 " gives 17. An empty edit fails the
    // conversion just as letters do, and the box quotes the text as typed.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        platform::ui::error(QStringLiteral("'%1' не является целым числом").arg(edit->text()));
        return std::nullopt;
    }
    return value;
}

// The card dataset on all cards of the patient, newest first.
void openCards(TDatamod &dm, ClientDataSet *cards, const QString &sql)
{
    if (!cards)
        return;
    // The dataset is closed before its query and parameters change, so that Open below runs the
    // new query for the current patient.
    cards->Close();
    // The paired source is found by name: mid(4) drops four characters of the object name, so
    // FcdsDD leads to FsdsDD. Renaming one of the pair alone would skip this step without a
    // message.
    if (ClientDataSet *source = dm.dataSet(QStringLiteral("Fsds") + cards->objectName().mid(4)))
        source->SetCommandText(sql);
    cards->SetCommandText(sql);
    cards->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(currentPatient().Key());
    cards->Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(0);
    cards->Open();
}

} // namespace

void TVisitsFM::acIsDDExecute()
{
    if (!m_dm)
        return;
    // Both numbers are checked before a card opens. The purpose goes first, so with both edits
    // wrong the user sees one box, about the purpose.
    const auto purpose = shownInteger(edDBVisitPurpose);
    if (!purpose)
        return;
    const auto result = shownInteger(edDBResult);
    if (!result)
        return;
    // The choice rests on what the edits show now, saved or not. The cards open one after another
    // in the order CardsOfVisit gives them.
    for (const visits::VisitCard card : visits::CardsOfVisit(*purpose, *result, edKodDoctor->text())) {
        switch (card) {
        case visits::VisitCard::Dispanserisation:
            // The registration is tested before openCards, since reloading the cards would serve
            // nothing without the window that shows them.
            if (registry().IsRegistered(QStringLiteral("TfmDD"))) {
                openCards(*m_dm, m_dm->FcdsDD, kDDCardsSql);
                registry().Run(QStringLiteral("TfmDD"), this);
            }
            break;
        case visits::VisitCard::MedicalExam:
            if (registry().IsRegistered(QStringLiteral("TfmKartaMO"))) {
                openCards(*m_dm, m_dm->FcdsMO, kExamCardsSql);
                registry().Run(QStringLiteral("TfmKartaMO"), this);
            }
            break;
        case visits::VisitCard::Investigations:
            registry().Run(QStringLiteral("TfmIssl"), this);
            break;
        }
    }
}

void TVisitsFM::acUddExecute()
{
    if (!m_dm)
        return;
    const auto purpose = shownInteger(edDBVisitPurpose);
    if (!purpose)
        return;
    const auto result = shownInteger(edDBResult);
    if (!result)
        return;
    // Result 30 must meet purpose 7, 11 or 17. Purpose 7 with result 30 goes on; purpose 7 with
    // result 21, or purpose 3 with result 30, ends without a message.
    if (*result != 30 || (*purpose != 17 && *purpose != 7 && *purpose != 11)
        || !registry().IsRegistered(QStringLiteral("TfmDD18")))
        return;
    // FcdsDD serves three kinds of card, each from its own table. The query must therefore be set
    // again just before the window runs, or it would show the rows of the command used last.
    openCards(*m_dm, m_dm->FcdsDD, kInDepthCardsSql);
    registry().Run(QStringLiteral("TfmDD18"), this);
}

void TVisitsFM::tbDorzExecute()
{
    if (!m_dm)
        return;
    // Unlike acUddExecute, this command does not read the purpose, so a wrong purpose raises no
    // box here.
    const auto result = shownInteger(edDBResult);
    if (!result || *result != 30 || !registry().IsRegistered(QStringLiteral("TfmDDrz")))
        return;
    openCards(*m_dm, m_dm->FcdsDD, kReproductiveCardsSql);
    registry().Run(QStringLiteral("TfmDDrz"), this);
}

// Builds the certificate from the date and doctor shown in the edits, with the visit's day as both
// ends of the period. The answer is whether PrintCostCertificate printed; it is false without a
// data module too.
bool TVisitsFM::PrintVisitCostCertificate()
{
    if (!m_dm)
        return false;
    const QDate date = dteDBVisitDate->value().toDate();
    const QString dateText = date.toString(QStringLiteral("dd.MM.yyyy"));
    const ShownPatientRow patient = currentPatient().RowOf(*m_dm);
    const auto name = [patient](const char *f) {
        return patient.Has() ? patient.FieldByName(QString::fromLatin1(f)).AsString() : QString();
    };
    int speciality = 0;
    // The edit's Tag holds the doctor's F_ID, while its text is the code. With the list closed or
    // the doctor not found, speciality stays 0 and the tariff is asked for with that 0.
    if (ClientDataSet *doctors = m_dm->dataSet(QStringLiteral("cdsDoctor")); doctors && doctors->Active()
        && doctors->Locate(QStringLiteral("F_ID"), edKodDoctor->property("Tag").toInt()))
        speciality = doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
    // The amount stays in SharedAmount after printing, until it is next assigned.
    SharedAmount = VisitRoutines(*m_dm).VisitTariff(speciality, date);
    visits::CostCertificate c;
    c.issueDate = dateText;
    c.patientName = name("LAST_NAME") + QLatin1Char(' ') + name("FIRST_NAME") + QLatin1Char(' ') + name("MIDDLE_NAME");
    c.lpuName = CurrentLpuFullName;
    c.periodStart = c.periodEnd = dateText;
    c.careText = QStringLiteral("Амбулаторно-поликлиническая помощь");
    c.amount = SharedAmount;
    const visits::CertificatePrint printed = visits::PrintCostCertificate(this, c);
    if (printed.box)
        platform::ui::showBox(*printed.box);
    return printed.printed;
}

void TVisitsFM::acPrintStExecute()
{
    PrintVisitCostCertificate();
}

// The date, main diagnosis, doctor and result are read from the form's controls, so the handlers
// that refresh them on a scroll must be attached during the walk. With no visits the sheet is
// still filled, from an empty list of rows.
void TVisitsFM::WriteVisitHistory(platform::sheet::Workbook &book)
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    ClientDataSet *doctors = m_dm->dataSet(QStringLiteral("cdsDoctor"));
    QList<visits::HistoryRow> rows;
    if (visit->Active() && !visit->IsEmpty()) {
        // The walk ends past the last visit; the remembered record number brings the list and its
        // controls back to where the user was.
        const int at = visit->RecNo();
        // The controls follow each visit as the list moves.
        for (; !visit->Eof(); visit->Next()) {
            visits::HistoryRow r;
            r.date = dteDBVisitDate->value().toDate().toString(QStringLiteral("dd.MM.yyyy"));
            r.mkb = edMainMKB->text();
            r.diagnosis = laNameMainMKB->text();
            r.dispensary = diseases->Active() && !diseases->IsEmpty()
                               ? visits::HistoryDispensaryText(
                                     diseases->FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger())
                               : QStringLiteral(" ");
            // A doctor who cannot be found leaves the speciality and name empty, and the visit's
            // row is still added.
            if (doctors && doctors->Active() && !doctors->IsEmpty()
                && doctors->Locate(QStringLiteral("F_ID"), edKodDoctor->property("Tag").toInt())) {
                const auto d = [doctors](const char *f) { return doctors->FieldByName(QString::fromLatin1(f)).AsString(); };
                r.speciality = d("F_NAME_PROFESSION");
                r.doctor = visits::HistoryDoctorName(d("F_LAST_NAME"), d("F_FIRST_NAME"), d("F_MIDDLE_NAME"));
            }
            r.result = laResult->text();
            rows << r;
        }
        visit->SetRecNo(at);
    }
    visits::FillVisitHistory(book, visits::TemplateLastHeadRow(book), rows);
}

// Turns the codes of the user's template into SERVICES rows of the current visit, one row a code.
// A visit that already has a service is refused, so pressing the button again does not double the
// set.
void TVisitsFM::bUslDNClick()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    if (!visit->Active() || visit->IsEmpty())
        return;
    const auto value = [visit](const char *f) { return visit->FieldByName(QString::fromLatin1(f)).Value(); };
    const int visitId = value("F_ID").toInt();
    platform::db::Connection &c = m_dm->SQLConnection1;
    try {
        // This early test runs outside guardedWrite, so it catches and shows its own database
        // error.
        if (!c.query(QStringLiteral("select first 1 ids from SERVICES where IDV = ?"), {visitId}).rows.isEmpty()) {
            platform::ui::information(QStringLiteral("В этом посещении уже есть услуги. Добавить по шаблону нельзя!"));
            return;
        }
    } catch (const platform::db::Error &e) {
        platform::db::showDatabaseError(QString(), e);
        return;
    }
    // The user's services, one code a line (what the initial-values window
    // shows in its services memo).
    QString memo;
    if (ClientDataSet *initial = m_dm->dataSet(QStringLiteral("cdsInitialValues"))) {
        if (!initial->Active()) {
            initial->Params().ParamByName(QStringLiteral("P_USER_ID")).SetAsInteger(CurrentUser.ID);
            initial->Open();
        }
        if (!initial->IsEmpty())
            memo = initial->FieldByName(QStringLiteral("MEMUSL")).AsString();
    }
    QStringList codes;
    // Both kinds of line end work: "A1\r\nB2\r\n" splits into "A1\r", "B2\r" and an empty piece,
    // which leaves the codes A1 and B2.
    for (const QString &line : memo.split(QLatin1Char('\n')))
        if (const QString code = QString(line).remove(QLatin1Char('\r')); !code.trimmed().isEmpty())
            codes << code;
    const QVariant mkb = m_dm->cdsDiseases->Active() && !m_dm->cdsDiseases->IsEmpty()
                             ? m_dm->cdsDiseases->FieldByName(QStringLiteral("F_MKB_KOD")).Value()
                             : QVariant();
    // With no doctor's code shown, a null is stored and not an empty string.
    const QVariant doctorCode = edKodDoctor->text().trimmed().isEmpty() ? QVariant() : QVariant(edKodDoctor->text().trimmed());
    const QVariant smo = value("F_INSUR_COMPANY_KOD");
    // All of them or none: a failure leaves no half of the set behind.
    bool present = false;
    const bool written = platform::db::guardedWrite(c, QStringLiteral("Ошибка при добавлении услуг"), [&] {
        // Asked again inside the write: another workstation may have added
        // services since.
        present = !c.query(QStringLiteral("select first 1 ids from SERVICES where IDV = ?"), {visitId}).rows.isEmpty();
        if (present)
            return;
        StoredProc *gen = m_dm->storedProc(QStringLiteral("spIDServices"));
        for (const QString &code : std::as_const(codes)) {
            // The procedure runs once for each code, and its F_ID is read before the next run
            // replaces it.
            gen->ExecProc();
            const int id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            c.execute(QStringLiteral("insert into SERVICES (IDS,IDV,PATIENT_ID,DATEN,DATEK,KOD,POLSER,POLNUM,VPOLIS,SMO,"
                                     "DATE_POL,MKB,KODVR,KOLVO,USER_ID,DATE_INPUT) "
                                     "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                      {id, visitId, value("F_PATIENT_ID"), value("F_DATE_VISIT"), value("F_DATE_VISIT"), code,
                       value("F_POLUS_SERIA"), value("F_POLUS_NUMBER"), value("F_CARE_GENDER"),
                       smo.isNull() ? QVariant() : QVariant(smo.toString()), value("DATE_POL"), mkb, doctorCode, 1,
                       CurrentUser.ID, value("F_DATE_INPUT")});
        }
    });
    // present is tested before written: the lambda's early return raises no error, so written
    // alone would not tell a refused set from an added one.
    if (present)
        platform::ui::information(QStringLiteral("В этом посещении уже есть услуги. Добавить по шаблону нельзя!"));
    else if (written)
        platform::ui::information(QStringLiteral("Готово!"));
}

void TVisitsFM::bOnkoClick()
{
    if (!bOnko)
        return;
    // The button's caption chooses the window. The text must match to the letter wherever it is
    // set, or TStacServFM opens instead.
    registry().Run(bOnko->text() == QStringLiteral("Лечение Covid") ? QStringLiteral("TfmAmbCov")
                                                                     : QStringLiteral("TStacServFM"),
                   this);
}

void TVisitsFM::acUserExecute()
{
    // acAddVisitExecute puts ExistingMode to 0 for a visit being added, so its id is not shown
    // until the mode is 1 again.
    if (ExistingMode != 1 || !m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    if (visit->Active() && !visit->IsEmpty())
        stbVisitData->setPanelText(1, visit->FieldByName(QStringLiteral("F_ID")).AsString());
}
