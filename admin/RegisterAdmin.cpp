#include "admin/RegisterAdmin.h"

#include "core/Registry.h"
#include "core/LoginLink.h"
#include "admin/TAdminFM.h"
#include "admin/TLoginFM.h"
#include "core/TDatamod.h"
#include "admin/TOptionsFM.h"
#include "admin/TUsersFM.h"
#include "admin/TfmAbout.h"
#include "admin/TfmInitial.h"
#include "platform/db/dataset/ClientDataSet.h"

void RegisterAdmin(Registry &registry)
{
    // The current clinic's details; true when the window closed with OK.
    registry.RegisterCommand(QStringLiteral("acSelCurrentHospital"), [](QWidget *parent) {
        TOptionsFM fm(parent);
        fm.EditMode = 2;
        fm.UseMode = 2;
        return fm.exec() == QDialog::Accepted;
    });
    registry.RegisterCommand(QStringLiteral("acInitialValues"), [](QWidget *parent) {
        TfmInitial fm(parent);
        fm.exec();
        return true;
    });
    // "Работа с БД"; true when the main connection changed there.
    registry.RegisterCommand(QStringLiteral("acAdmin"), [](QWidget *parent) {
        TAdminFM fm(parent);
        fm.exec();
        return fm.MainConnectionChanged;
    });
    registry.RegisterCommand(QStringLiteral("acUsers"), [](QWidget *parent) {
        TUsersFM users(parent);
        users.exec();
        return true;
    });
    // The about box is made once by the start-up's second group.
    registry.RegisterCommand(QStringLiteral("pmAbout"), [](QWidget *) {
        if (!fmAbout)
            return false;
        fmAbout->exec();
        return true;
    });
    // The own clinics as a picker (the registry window's clinic filter): the
    // row of cdsOurHospitals chosen on OK, which does not become current.
    registry.RegisterPicker(QStringLiteral("OUR_HOSPITALS"), [](QWidget *owner) -> std::optional<PickedRow> {
        TOptionsFM fm(owner);
        fm.UseMode = 1;
        fm.EditMode = 2;
        if (fm.exec() != QDialog::Accepted || !Datamod)
            return std::nullopt;
        platform::db::ClientDataSet *clinics = Datamod->cdsOurHospitals;
        if (!clinics || !clinics->Active() || clinics->IsEmpty())
            return std::nullopt;
        return PickedRow{clinics->FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).AsLargeInt(),
                         clinics->FieldByName(QStringLiteral("F_KOD")).AsString(),
                         clinics->FieldByName(QStringLiteral("F_FULL_NAME")).AsString()};
    });
    registry.SetLink(links::LoginProcedure, [](TDatamod &datamod) { return ShowLoginDialog(datamod); });
}
