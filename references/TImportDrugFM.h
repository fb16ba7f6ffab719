// The spreadsheet import of the drugs reference (DRUGS): thirteen fields,
// the Ministry code and the name required, the group's code looked up by
// the group's name.
#pragma once

#include "references/TImportDataFM.h"

class TImportDrugFM : public TImportDataFM
{
    Q_OBJECT
public:
    using TImportDataFM::TImportDataFM;

protected:
    std::vector<TDestData> CreateDestFields() const override;
    bool CheckRequiredLinks() override;
    void AppendRow() override;
    void WriteField(const TDestData &dest, const QVariant &value) override;
    void FinishRow() override;
};
