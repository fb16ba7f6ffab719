#include "ambulance/RegisterAmbulance.h"

#include "ambulance/TSMPCallsFM.h"
#include "core/Registry.h"

void RegisterAmbulance(Registry &registry)
{
    // The main window's "Вызовы СМП пациента" and "Все вызовы СМП" have
    // steps of their own around the window (the caption, the patient
    // scroll handler detached in the all-calls mode); they call this link.
    registry.SetLink(links::AmbulanceCallsWindow, [](QWidget *parent, const links::AmbulanceCallsOpening &opening) {
        TSMPCallsFM window(parent);
        window.AllCalls = opening.allCalls;
        window.WholePatientList = opening.wholePatientList;
        window.AttachPatientScroll = opening.attachPatientScroll;
        if (!opening.caption.isEmpty())
            window.setWindowTitle(opening.caption);
        window.exec();
    });
}
