// Own clinics over the data module: the OUR_HOSPITALS writes on the current
// row of cdsOurHospitals, the branch marking of the generators, and the
// workstation user's initial values (which name the clinic he works for).
// Failures come back with the box's text ("Ошибка") for the window to show.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

class TDatamod;

class ClinicRoutines
{
public:
    explicit ClinicRoutines(TDatamod &dm) : m_dm(dm) {}

    // Writes the current row of cdsOurHospitals as a new OUR_HOSPITALS row:
    // with a new key from OUR_HOSPITALS_GEN_ID (put into the row's
    // F_ID_OUR_HOSPITALS), else with key 0. Refuses, without a text, while
    // the list holds a row with key 0 and code 1. A failure's text is "Ошибка
    // при добавлении ЛПУ" when a new key was asked for; none otherwise.
    platform::db::ApplyResult InsertOurHospital(bool newKey);
    // A changed code moves the clinic's patients and visits first
    // (OUR_HOSPITAL_UPD); "Ошибка при изменении ЛПУ" on failure.
    platform::db::ApplyResult UpdateOurHospital(bool codeChanged);
    // The main clinic (key 0) is never deleted: refused without a text.
    platform::db::ApplyResult DeleteOurHospital();

    // SET_FILIAL_GENERATORS in a transaction of its own; rolled back on
    // failure, with the text "Ошибка при установке филиала".
    platform::db::ApplyResult SetFilialGenerators();

    // Posts the row of cdsInitialValues and writes it; on failure the row's
    // changes are dropped and the "Ошибка" box's text comes back.
    platform::db::ApplyResult SaveInitialValues();

private:
    TDatamod &m_dm;
};
