// The spreadsheet import of the code-and-name books (the reference browser,
// insurers, faculties). It only fills the caller's dataset: the caller
// writes the rows with new keys afterwards (ReplaceBookRows) and then says
// what came of it (TellWritten), success only when the rows are stored.
#pragma once

#include "references/ImportedBook.h"
#include "references/TImportDataFM.h"

class TImportRefFM : public TImportDataFM
{
    Q_OBJECT
public:
    using TImportDataFM::TImportDataFM;

    // After the caller's ReplaceBookRows: why the book could not be
    // emptied, the rows the database refused, or that the rows are stored.
    void TellWritten(const ImportedBookResult &written) const;

protected:
    std::vector<TDestData> CreateDestFields() const override;
    bool WritesDatabase() const override { return false; }
};
