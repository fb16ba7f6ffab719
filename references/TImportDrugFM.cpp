/*
 * Fills one drugs row at a time through the base window's row hooks. AppendRow draws a key and
 * opens the row, WriteField finds the group's code while storing its name, and FinishRow puts 0
 * into the group code and the book mark if they are still null. CheckRequiredLinks stops the
 * import before any of this when the code or the name has no link.
 */
#include "references/TImportDrugFM.h"

#include "core/TDatamod.h"
#include "platform/ui/Messages.h"

#include <QRegularExpression>

using platform::db::ClientDataSet;

std::vector<TDestData> TImportDrugFM::CreateDestFields() const
{
    struct Def
    {
        const char *caption;
        const char *field;
        int maxLength;
        bool zero;
    };
    // A maxLength of 0 leaves the value uncut and in its own type, as runImport turns it into text
    // only above 0. The zero flag makes the default 0 instead of a text, so a price that can't be
    // converted is stored as 0.
    static const Def defs[] = {
        {"Название", "DISPLAY_NAME", 150, false},
        {"Код МЗ", "KOD_MINISTRY", 0, true},
        {"Группа-наименование", "DRUG_GROUPS_NAME", 150, false},
        {"Цена", "REF_PRICE", 0, true},
        {"МНН", "MNN_NAME_RUSSIAN", 150, false},
        {"МНН - лат.", "MNN_NAME_LATIN", 150, false},
        {"Дозировка", "DOSE_NAME_RUSSIAN", 150, false},
        {"Дозировка - латынь", "DOSE_NAME_LATIN", 150, false},
        {"Лекарственная форма - лат.", "LF_L", 150, false},
        {"Лекарственная форма", "LF_R", 150, false},
        {"Торговое название - латынь", "TRADE_NAME_LATIN", 150, false},
        {"Производитель - страна", "FIRM_COUNTRY_NAME", 150, false},
        {"Дата исключения", "DATE_END", 25, false},
    };
    std::vector<TDestData> fields;
    for (const Def &d : defs) {
        TDestData f;
        f.Caption = QString::fromUtf8(d.caption);
        f.FieldName = QString::fromLatin1(d.field);
        f.MaxLength = d.maxLength;
        f.Default = d.zero ? QVariant(0) : QVariant(QString());
        if (f.FieldName == QLatin1String("DATE_END"))
            f.Conversion = [](const platform::excel::CellValue &v, const QVariant &def) {
                return DateConversion(v, def);
            };
        else
            f.Conversion = GeneralConversion;
        fields.push_back(f);
    }
    return fields;
}

bool TImportDrugFM::CheckRequiredLinks()
{
    const bool code = IsLinked(QStringLiteral("KOD_MINISTRY"));
    const bool name = IsLinked(QStringLiteral("DISPLAY_NAME"));
    QString missing;
    // One message at a time: with both links absent only the code is reported.
    if (!code)
        missing = QStringLiteral("Обязательное поле \"Код Минздрава\" не найдено в данных для импорта");
    else if (!name)
        missing = QStringLiteral("Обязательное поле \"Название\" не найдено в данных для импорта");
    if (missing.isEmpty())
        return true;
    platform::ui::Message box;
    box.caption = platform::ui::kErrorCaption;
    box.text = missing;
    box.icon = platform::ui::MessageIcon::Error;
    box.parent = this;
    platform::ui::messages().show(box);
    return false;
}

// The key comes before the row's guard: a failing key ends the import.
void TImportDrugFM::AppendRow()
{
    StoredProc *key = Datamod->storedProc(QStringLiteral("spIDDrugs"));
    // Drawn before Append, so a failure here leaves no half-open row behind.
    key->ExecProc();
    const QVariant id = key->ParamByName(QStringLiteral("F_ID")).Value;
    TargetDataSet->Append();
    TargetDataSet->FieldByName(QStringLiteral("ID_DRUGS")).SetValue(id);
}

void TImportDrugFM::WriteField(const TDestData &dest, const QVariant &value)
{
    if (dest.FieldName == QLatin1String("DRUG_GROUPS_NAME")) {
        ClientDataSet *groups = Datamod->dataSet(QStringLiteral("cdsDrugGroups"));
        if (!groups->Active())
            groups->Open();
        // Searches with the name as already cut to 150 characters. With no match the code isn't
        // written here and FinishRow makes it 0; the name is stored either way.
        const QVariant kod = groups->Lookup(QStringLiteral("F_NAME"), value.toString(), QStringLiteral("F_KOD"));
        if (kod.isValid() && !kod.isNull())
            TargetDataSet->FieldByName(QStringLiteral("DRUG_GROUPS_KOD")).SetValue(kod);
    }
    TImportDataFM::WriteField(dest, value);
}

void TImportDrugFM::FinishRow()
{
    auto &groupKod = TargetDataSet->FieldByName(QStringLiteral("DRUG_GROUPS_KOD"));
    if (groupKod.IsNull())
        groupKod.SetValue(0);
    // The reference-book mark is required by the table and no column of the
    // workbook gives it.
    if (auto *mark = TargetDataSet->FindField(QStringLiteral("FLAG_BK")); mark && mark->IsNull())
        mark->SetValue(0);
}
