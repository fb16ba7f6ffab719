// The spreadsheet import of the work kinds (WORK_KIND): name and code, a new
// key per row.
#pragma once

#include "references/TImportDataFM.h"

class TImportWCFM : public TImportDataFM
{
    Q_OBJECT
public:
    using TImportDataFM::TImportDataFM;

protected:
    std::vector<TDestData> CreateDestFields() const override;
    void FinishRow() override;
};
