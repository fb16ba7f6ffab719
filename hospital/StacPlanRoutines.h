// The planned volumes and bed stock of the hospital's departments (OTDSVD)
// over the data module's run-time rows FcdsTarifDF, without widgets: the
// opener's reload, the new row's key, the save's checks and write, the
// delete and the import of the departments. TStacPlan_FM shows what these
// decide.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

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
    // The save's checks in their order; the row stays as it is.
    PlanRefusal CheckRow();
    // What the window says of a refusal (empty for None).
    static QString RefusalText(PlanRefusal refusal);
    // Posts the row and stores it; not written: the row's pending changes
    // abandoned, the error's text for the window's box.
    platform::db::ApplyResult StoreRow();
    // Deletes the current row and stores the change; the error's text when
    // refused.
    platform::db::ApplyResult DeleteRow();
    // The import replaces rows (the window asks first): the table has some.
    bool ImportReplacesRows();
    // Rebuilds the table from the departments (cdsOtdel): the delete and
    // the inserts in one transaction. Refused: the old rows stay, the
    // error's text for the window's box.
    platform::db::ApplyResult ImportDepartments();

private:
    TDatamod &m_dm;
};

} // namespace hospital
