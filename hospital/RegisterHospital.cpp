#include "hospital/RegisterHospital.h"

#include "core/Registry.h"
#include "hospital/StacPlanRoutines.h"
#include "hospital/TStacPlan_FM.h"
#include "hospital/TStacionarFM.h"
#include "core/TDatamod.h"

void RegisterHospital(Registry &registry)
{
    // The main window's "Стационар" (acHosp) has steps of its own around
    // the card (the departments check, the caption, the stays reloaded):
    // it calls this link and stays disabled until it does.
    registry.SetLink(links::HospitalStayCard, [](QWidget *parent, const QString &caption) {
        TStacionarFM card(parent);
        card.setWindowTitle(caption);
        card.exec();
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
