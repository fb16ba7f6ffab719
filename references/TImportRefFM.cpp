/*
 * Supplies the name and code fields for simple reference books, plus a third field that depends on
 * the target dataset's name, and reports what came of the later write.
 */
#include "references/TImportRefFM.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"

namespace {

TDestData field(const QString &caption, const char *name, int maxLength, const QVariant &def)
{
    TDestData d;
    d.Caption = caption;
    d.FieldName = QString::fromLatin1(name);
    d.MaxLength = maxLength;
    d.Default = def;
    d.Conversion = GeneralConversion;
    return d;
}

} // namespace

std::vector<TDestData> TImportRefFM::CreateDestFields() const
{
    std::vector<TDestData> fields;
    fields.push_back(field(QStringLiteral("Название"), "F_NAME", 150, QString()));
    fields.push_back(field(QStringLiteral("Код"), "F_KOD", 10, QVariant()));
    // The fields hang on TargetDataSet, so it must be set before the window is first shown;
    // without it only name and code are offered.
    const QString target = TargetDataSet ? TargetDataSet->objectName() : QString();
    if (target == QLatin1String("cdsInsur"))
        fields.push_back(field(QStringLiteral("Код территории"), "F_REGION_KOD", 10, QVariant()));
    else if (target == QLatin1String("cdsFak"))
        fields.push_back(field(QStringLiteral("Код учебного заведения"), "F_VUZ", 10, QVariant()));
    return fields;
}

void TImportRefFM::TellWritten(const ImportedBookResult &written) const
{
    // The first outcome that applies wins; if none does, nothing is shown.
    if (written.Refusal)
        platform::ui::messages().show(*written.Refusal);
    else if (!written.Refused.isEmpty())
        platform::ui::error(RefusedRowsText(written));
    else if (written.Replaced)
        platform::ui::messages().show(ImportedBox());
}
