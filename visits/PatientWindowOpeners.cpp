#include "visits/PatientWindowOpeners.h"

#include "visits/TActionsPatFM.h"
#include "visits/TfmIzve.h"
#include "visits/TfmServ.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

#include <QScopeGuard>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace visits {

namespace {

bool hasPatient(const TDatamod &dm)
{
    return currentPatient().RowOf(dm).Has();
}

void message(const QString &text)
{
    ui::messages().show(ui::Message{QStringLiteral("Сообщение"), text});
}

// The dataset closed and reopened on the current patient's rows.
void reopenFor(TDatamod &dm, ClientDataSet &ds)
{
    ds.Close();
    ds.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = QVariant(currentPatient().Key());
    ds.Open();
}

// Whatever the window left unapplied is dropped with the dataset.
void closeDropping(ClientDataSet &ds)
{
    if (!ds.Active())
        return;
    if (ds.State() != platform::db::DataSetState::Browse)
        ds.Cancel();
    ds.CancelRange();
    ds.CancelUpdates();
    ds.Close();
}

} // namespace

bool OpenServices(TDatamod &dm, QWidget *parent, PatientWindowCaller caller)
{
    if (!hasPatient(dm) || !dm.cdsServ)
        return false;
    ServicesOpenMode = caller;
    ClientDataSet &serv = *dm.cdsServ;
    auto tidy = qScopeGuard([&serv] { closeDropping(serv); });
    try {
        reopenFor(dm, serv);
        if (serv.IsEmpty() && !CurrentUser.SERV_EDIT) {
            message(caller == FromMainWindow ? QStringLiteral("Оказанных услуг не имеет")
                                             : QStringLiteral("Медицинских услуг нет"));
            return false;
        }
        TfmServ window(dm, parent);
        window.exec();
    } catch (const std::exception &e) {
        ui::kit::showError(QStringLiteral("Ошибка при открытии услуг"), e);
        return false;
    }
    return true;
}

bool OpenHealthMeasures(TDatamod &dm)
{
    if (!hasPatient(dm))
        return false;
    try {
        // No owner, as the window always was; it reads its rows itself.
        TActionsPatFM window(dm);
        window.exec();
    } catch (const std::exception &e) {
        ui::kit::showError(QStringLiteral("Ошибка при открытии оздоровительных мероприятий"), e);
    }
    // Nothing half-entered stays behind in the patient's measures.
    if (ClientDataSet *rows = dm.dataSet(QStringLiteral("cdsActionsPat"));
        rows && rows->Active() && rows->State() != platform::db::DataSetState::Browse)
        rows->Cancel();
    return true;
}

bool OpenNotices(TDatamod &dm, QWidget *parent, PatientWindowCaller caller)
{
    if (!hasPatient(dm))
        return false;
    // 0 from the main window: only 2 links a notice to the visit.
    NoticeOpenMode = caller == FromVisitEditor ? 2 : 0;
    ClientDataSet *notice = dm.dataSet(QStringLiteral("cdsNotice"));
    if (!notice)
        return false;
    auto tidy = qScopeGuard([notice] { closeDropping(*notice); });
    try {
        // The window's after-scroll reaction is there only while the window
        // is (it sets the data module's link itself).
        reopenFor(dm, *notice);
        if (notice->IsEmpty() && !CurrentUser.IZVE_EDIT) {
            message(QStringLiteral("Извещений нет"));
            return false;
        }
        TfmIzve window(dm, parent);
        window.exec();
    } catch (const std::exception &e) {
        ui::kit::showError(QStringLiteral("Ошибка при открытии извещений"), e);
        return false;
    }
    return true;
}

} // namespace visits
