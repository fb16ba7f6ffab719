/*
 * Registers the commands that open the hospital windows and readies the data module's datasets for
 * them before each window runs. The commands work on shared datasets, so what one changes for its
 * window is reloaded or put back by a scope guard, also when an exception ends the work. Their
 * result tells whether the command could run: a missing data module gives false.
 */
#include "hospital/RegisterHospital.h"

#include "core/CurrentPatient.h"
#include "core/ApplicationError.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "hospital/StacPlanRoutines.h"
#include "hospital/TStacPlan_FM.h"
#include "hospital/TStacServFM.h"
#include "hospital/TStacionarFM.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSource.h"
#include "platform/ui/Messages.h"

#include <QScopeGuard>

using platform::db::ClientDataSet;

bool OpenHospitalStays(QWidget *mainWindow)
{
    TDatamod *dm = Datamod;
    const CurrentPatient &patient = currentPatient();
    // A patient key of zero or less counts as no patient.
    if (!dm || patient.Key() <= 0)
        return false;
    try {
        ClientDataSet *departments = dm->dataSet(QStringLiteral("cdsOtdel"));
        if (departments && !departments->Active())
            departments->Open();
        if (!departments || departments->IsEmpty()) {
            // With no departments the message is the whole outcome, and the command still counts
            // as run.
            platform::ui::information(QStringLiteral("В системе отсутствует справочник отделений стационара!"));
            return true;
        }
        // Whatever the card did, the stays and the mark of the main window's
        // command show what is stored now.
        auto reload = qScopeGuard([dm] {
            // This body runs in the guard's destructor, from which an escaping exception would end
            // the program, so errors are shown here.
            try {
                ClientDataSet *stays = dm->ReopenPatientData(dm->dataSet(QStringLiteral("FcdsStac")));
                if (!stays)
                    return;
                dm->LastPatientScroll.HospitalStaysEmpty = stays->IsEmpty();
                currentPatient().NotifyDataChanged();
            } catch (const std::exception &e) {
                ShowApplicationError(e);
            }
        });
        // Declared after the guard, the card is destroyed before the stays are reopened.
        TStacionarFM card(nullptr);
        card.setWindowTitle(card.windowTitle() + QStringLiteral(": ") + patient.FullName());
        card.exec();
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
    return true;
}

void RegisterHospital(Registry &registry)
{
    // "Стационар" (acHosp): the stay card of the current patient.
    registry.RegisterCommand(QStringLiteral("acHosp"), OpenHospitalStays);
    // The visit editor's "Лечение онкологии": the oncology record of the
    // current visit. The stay card reads the same dataset by stay, so its
    // statement is given back afterwards.
    registry.RegisterCommand(QStringLiteral("TStacServFM"), [](QWidget *parent) {
        if (!Datamod || !Datamod->cdsVisit->Active() || Datamod->cdsVisit->IsEmpty())
            return false;
        ClientDataSet *zno = Datamod->dataSet(QStringLiteral("FcdsStacServ"));
        ClientDataSet *source = Datamod->dataSet(QStringLiteral("FsdsStacServ"));
        if (!zno)
            return false;
        // The statement is read before point replaces it, as the guard needs it later.
        const QString byStay = zno->CommandText();
        const auto point = [&](const QString &sql) {
            // The set is closed first, so that the next Open runs with the new text. The source
            // may be absent and is then passed over.
            zno->Close();
            for (ClientDataSet *ds : {zno, source})
                if (ds)
                    ds->SetCommandText(sql);
        };
        // Set before the first change, the guard also restores the statement when Open throws. The
        // window, declared later, is gone by then.
        auto back = qScopeGuard([&] { point(byStay); });
        point(QStringLiteral("select * from ZNO where IDV = :IDV"));
        zno->Params().ParamByName(QStringLiteral("IDV"))
            .SetAsInteger(Datamod->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger());
        zno->Open();
        if (DataSource *ds = Datamod->dataSource(QStringLiteral("dsZNO")))
            ds->SetDataSet(zno);
        // This is set before the window is built, so its constructor can already see it.
        CallerModeCode = 5;
        TStacServFM window(parent);
        window.exec();
        return true;
    });
    // "Установки стационара": the planned-volume rows read afresh, then the
    // window.
    registry.RegisterCommand(QStringLiteral("miStacPlan"), [](QWidget *parent) {
        if (!Datamod)
            return false;
        hospital::StacPlanRoutines(*Datamod).OpenPlanRows();
        TStacPlan_FM window(parent);
        window.exec();
        return true;
    });
}
