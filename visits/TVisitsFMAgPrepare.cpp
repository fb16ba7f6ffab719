// An ordinary visit of a hypertension-register patient made a hypertension
// visit: its hypertension diagnosis becomes the main one (stored at once,
// the former main one cleared in the database too) and the visit's card row
// is prepared; and the visit list narrowed to the hypertension visits.
#include "visits/TVisitsFM.h"

#include "visits/VisitEntryHelpers.h"

#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

#include <utility>

using namespace visits::entry;
using platform::db::ClientDataSet;

namespace {

// The row's main flag as the database now holds it: the dataset only follows.
void markMain(ClientDataSet &d, int value)
{
    d.Edit();
    d.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(value);
    d.Post();
    d.MergeChangeLog();
}

} // namespace

void TVisitsFM::acPrepareAGVisitExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (!visit->Active() || visit->IsEmpty())
        return;
    // The visit page's doctor, which the card row's preparation may replace.
    const QString doctorCode = edKodDoctor->text().trimmed();
    const int doctorId = tagOf(edKodDoctor);
    const QString doctorName = laDoctorFamily->text();
    const int doctorSpeciality = tagOf(laDoctorFamily);

    if (!EnsureConstParams()) {
        if (ClientDataSet *constParams = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"))) {
            TDatamod *dm = m_dm;
            constParams->BeforeEdit = [dm](ClientDataSet &ds) { dm->cdsVisitBeforeEdit(ds); };
        }
        return;
    }
    if (m_dm->cdsVisitsAG->Active())
        m_dm->cdsVisitsAG->Last();
    AgRegisterVisitPending = 1;
    auto pendingDone = qScopeGuard([this] { AgRegisterVisitPending = 0; });

    editRow(*visit);
    visit->FieldByName(QStringLiteral("VISIT_IS_AG")).SetAsInteger(1);

    QString code;
    QDate nextDate;
    bool takenNow = false;
    bool found = false;
    {
        // The diagnoses walked with their reactions off.
        auto scroll = std::exchange(diseases->AfterScroll, nullptr);
        diseases->DisableControls();
        const int current = diseases->IsEmpty() ? 0 : diseases->FieldByName(QStringLiteral("F_ID")).AsInteger();
        auto restore = qScopeGuard([&] {
            diseases->AfterScroll = scroll;
            if (current)
                diseases->Locate(QStringLiteral("F_ID"), current);
            diseases->EnableControls();
        });
        const auto field = [diseases](const char *name) -> platform::db::Field & {
            return diseases->FieldByName(QString::fromLatin1(name));
        };
        // A main diagnosis outside I10-I15 gives its place up.
        int formerMain = 0;
        diseases->First();
        if (!diseases->Eof() && !IsHypertensionCode(field("F_MKB_KOD").AsString())
            && field("F_IS_MAIN_IN_VISIT").AsInteger() == 1) {
            formerMain = field("F_ID").AsInteger();
            diseases->Edit();
            field("F_IS_MAIN_IN_VISIT").SetAsInteger(0);
            diseases->Post();
        }
        VisitRoutines routines(*m_dm);
        bool madeMain = false;
        for (diseases->First(); !diseases->Eof(); diseases->Next()) {
            const int dispType = field("F_DISP_TYPE").AsInteger();
            if (!IsHypertensionCode(field("F_MKB_KOD").AsString()) || (dispType != 0 && dispType != 1))
                continue;
            found = true;
            code = field("F_MKB_KOD").AsString();
            nextDate = field("F_NEXT_D_VISIT_DATE").AsDate();
            takenNow = dispType == 1;
            if (field("F_IS_MAIN_IN_VISIT").AsInteger() == 1)
                break;
            if (routines::ShowWriteError(routines.MoveMainDiagnosis(formerMain, field("F_ID").AsInteger()))) {
                markMain(*diseases, 1);
                edMainMKB->setText(code);
                laNameMainMKB->setText(field("F_DIAGNOS_NAME").AsString());
                madeMain = true;
                break;
            }
        }
        // The database keeps one main diagnosis, as the list does: the
        // move above cleared the former one in the same transaction, or it
        // stays main when no other could take its place.
        if (formerMain && diseases->Locate(QStringLiteral("F_ID"), formerMain)) {
            if (madeMain)
                diseases->MergeChangeLog();
            else
                markMain(*diseases, 1);
        }
    }

    if (found) {
        PrepareAGRegisterVisit(visit->FieldByName(QStringLiteral("F_ID")).AsInteger(), takenNow, nextDate, code);
        if (edKodDoctor->text() != doctorCode) {
            // Put back quietly: no new choice of doctor.
            const QSignalBlocker quiet(edKodDoctor);
            edKodDoctor->setText(doctorCode);
            setTag(edKodDoctor, doctorId);
            laDoctorFamily->setText(doctorName);
            setTag(laDoctorFamily, doctorSpeciality);
        }
    }
    UpdateActions();
}

void TVisitsFM::acFilterAGVisitsExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    visit->SetFiltered(!visit->Filtered());
    if (QAction *a = action(QStringLiteral("acFilterAGVisits")))
        a->setChecked(visit->Filtered());
}
