/*
 * Offers two destination fields, name and code, and gives each row its key once those fields are
 * written.
 */
#include "references/TImportWCFM.h"

#include "core/TDatamod.h"

std::vector<TDestData> TImportWCFM::CreateDestFields() const
{
    // No Default is set for the code, so it keeps the one TDestData starts with.
    std::vector<TDestData> fields(2);
    fields[0].Caption = QStringLiteral("Название");
    fields[0].FieldName = QStringLiteral("F_NAME");
    fields[0].MaxLength = 150;
    fields[0].Default = QString();
    fields[1].Caption = QStringLiteral("Код");
    fields[1].FieldName = QStringLiteral("F_KOD");
    fields[1].MaxLength = 10;
    for (TDestData &d : fields)
        d.Conversion = GeneralConversion;
    return fields;
}

// The key is drawn inside the row's guard: a failing key skips the row.
void TImportWCFM::FinishRow()
{
    StoredProc *key = Datamod->storedProc(QStringLiteral("spIDWorkKind"));
    // Has to run before F_ID is read, which holds its result.
    key->ExecProc();
    TargetDataSet->FieldByName(QStringLiteral("ID")).SetValue(key->ParamByName(QStringLiteral("F_ID")).Value);
}
