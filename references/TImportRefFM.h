// The spreadsheet import of the code-and-name books (the reference browser,
// insurers, faculties). It only fills the caller's dataset: the caller
// writes the rows with new keys afterwards.
#pragma once

#include "references/TImportDataFM.h"

class TImportRefFM : public TImportDataFM
{
    Q_OBJECT
public:
    using TImportDataFM::TImportDataFM;

protected:
    std::vector<TDestData> CreateDestFields() const override;
    bool WritesDatabase() const override { return false; }
};
