// The visit editor's windows over the patient rather than the visit: the
// dispensary records, the preferential prescriptions, the services and the
// health measures.
#include "visits/TVisitsFM.h"

#include "visits/PatientWindowOpeners.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "dispensary/api/DispensaryLink.h"
#include "outpatient/api/OutpatientLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

void TVisitsFM::acDispensaryExecute()
{
    const auto open = registry().Link(links::DispensaryRecords);
    if (!open || !m_dm)
        return;
    open(this);
    // The window may have changed the register's dates: a hypertension
    // visit not being edited shows them again.
    ClientDataSet *visit = m_dm->cdsVisit;
    const bool editing = visit->Active()
                         && (visit->State() == DataSetState::Edit || visit->State() == DataSetState::Insert);
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    if (VisitKind != 1 || editing || !ag || !ag->Active() || ag->IsEmpty())
        return;
    const auto value = [ag](const char *f) { return ag->FieldValue(QString::fromLatin1(f)); };
    dteNextVisit->setValue(value("NEXT_VISIT_DATE"));
    dteLastVisit->setValue(value("LAST_VISIT_DATE"));
    dteDispBegin->setValue(value("BEGIN_DISP_DATE"));
    dteDispEnd->setValue(value("END_DISP_DATE"));
    const QString reason = ag->FieldByName(QStringLiteral("END_DISP_REASON")).AsString().trimmed();
    if (!reason.isEmpty() && cbDBDispEndReason) {
        // The reasons' list holds the names in the order of their ids.
        const QSignalBlocker quiet(cbDBDispEndReason);
        cbDBDispEndReason->setCurrentIndex(cbDBDispEndReason->findText(reason));
    }
}

void TVisitsFM::acShowReceptsExecute()
{
    if (const auto open = registry().Link(links::PreferentialRecepts))
        open(this, 2);
}

void TVisitsFM::acServiceExecute()
{
    if (m_dm)
        visits::OpenServices(*m_dm, this, visits::FromVisitEditor);
}

void TVisitsFM::acActionsPatExecute()
{
    if (m_dm)
        visits::OpenHealthMeasures(*m_dm);
}
