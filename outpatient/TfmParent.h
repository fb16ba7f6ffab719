// "Представитель пациента": the current patient's representative, the
// representative's policy and a newborn's number, weight and height, all in
// the patient's row of PATIENT_CONST_PARAMS (cdsPatientConstParams).
#pragma once

#include "platform/ui/kit/Window.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class NullableDateEdit; }

class TfmParent : public platform::ui::kit::Window
{
public:
    // Placed against `mainWindow`'s lower right corner when one is given.
    TfmParent(TDatamod &dm, QWidget *mainWindow = nullptr);

    platform::db::ClientDataSet &Params() const;

    // Opens the patient's row (appending one when there is none) and puts
    // it into editing; false when it could not be read (error shown).
    bool FormActivate();
    // The checks, then the row is written; false when refused or failed.
    bool bSaveClick();
    void bCancelClick();
    // Enter in the insurer code; false when the code is not in the book.
    bool CheckInsurer();
    void edDBInsurCompanyDblClick();

    QLineEdit *edKinLastName = nullptr, *edKinFirstName = nullptr, *edKinMiddleName = nullptr, *edMR = nullptr,
              *edDBPoliceSeria = nullptr, *edDBPoliceNumber = nullptr, *edDBInsurCompany = nullptr, *edNum = nullptr,
              *DBEdit1 = nullptr, *DBEdit2 = nullptr;
    platform::ui::NullableDateEdit *dteDBirthday = nullptr;
    QComboBox *cbPol = nullptr, *edKinDegree = nullptr, *cbVPolis = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

protected:
    void Showing() override;
    void Closed() override;

private:
    void buildWindow();
    void showDegree();
    bool refuse(const QString &text, QWidget *focus);

    TDatamod &m_dm;
    QWidget *m_mainWindow = nullptr;
    bool m_activated = false;
};
