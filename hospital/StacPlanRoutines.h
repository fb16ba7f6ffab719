// The planned volumes and bed stock of the hospital's departments (OTDSVD)
// over the data module's run-time rows FcdsTarifDF, without widgets: the
// opener's reload, the new row's key, the save's checks and write, the
// delete and the import of the departments. TStacPlan_FM shows what these
// decide.
#pragma once

#include <QString>

class TDatamod;
namespace platform::db { class ClientDataSet; }

namespace hospital {

enum class PlanRefusal { None, NoDepartment, NoProfile, Duplicate };

class StacPlanRoutines
{
public:
    explicit StacPlanRoutines(TDatamod &dm);

    // FcdsTarifDF.
    platform::db::ClientDataSet &Rows() const;

    // The opener's step: the rows read afresh over OTDSVD by KOD, IDPK.
    void OpenPlanRows();
    // Appends a row with a new ID from TARIFDF_GEN_ID.
    void AppendRow();
    // The save's checks in their order, with their boxes shown; the row
    // stays as it is.
    PlanRefusal CheckRow();
    // Posts the row and stores it; false after the error box, the row's
    // pending changes abandoned.
    bool StoreRow();
    // Deletes the current row and stores the change; false after the box.
    bool DeleteRow();
    // Rebuilds the table from the departments (cdsOtdel): asks first when
    // there are rows; the delete and the inserts in one transaction. False
    // when declined or refused (the old rows stay).
    bool ImportDepartments();

private:
    TDatamod &m_dm;
};

} // namespace hospital
