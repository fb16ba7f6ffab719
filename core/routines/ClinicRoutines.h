// Own clinics over the data module: the OUR_HOSPITALS writes on the current
// row of cdsOurHospitals, the branch marking of the generators, and the
// workstation user's initial values (which name the clinic he works for).
#pragma once

class TDatamod;

class ClinicRoutines
{
public:
    explicit ClinicRoutines(TDatamod &dm) : m_dm(dm) {}

    // Writes the current row of cdsOurHospitals as a new OUR_HOSPITALS row:
    // with a new key from OUR_HOSPITALS_GEN_ID (put into the row's
    // F_ID_OUR_HOSPITALS), else with key 0. Refuses, silently, while the list
    // holds a row with key 0 and code 1. A failure shows "Ошибка при
    // добавлении ЛПУ" when a new key was asked for, and is silent otherwise.
    bool InsertOurHospital(bool newKey);
    // A changed code moves the clinic's patients and visits first
    // (OUR_HOSPITAL_UPD); "Ошибка при изменении ЛПУ" on failure.
    bool UpdateOurHospital(bool codeChanged);
    // The main clinic (key 0) is never deleted: false without a box.
    bool DeleteOurHospital();

    // SET_FILIAL_GENERATORS in a transaction of its own: 0 on success, 1
    // after the rollback and the box "Ошибка при установке филиала".
    int SetFilialGenerators();

    // Posts the row of cdsInitialValues and writes it; the "Ошибка" box and
    // false on failure (the row's changes are dropped then).
    bool SaveInitialValues();

private:
    TDatamod &m_dm;
};
