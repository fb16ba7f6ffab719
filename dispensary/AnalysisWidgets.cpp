#include "dispensary/AnalysisWidgets.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QLocale>

namespace analyses {

std::optional<QString> BookName(const QString &dataSet, const QVariant &code)
{
    platform::db::ClientDataSet *ds = Datamod ? Datamod->dataSet(dataSet) : nullptr;
    if (!ds || !code.isValid() || code.isNull())
        return std::nullopt;
    if (!ds->Active())
        ds->Open();
    const QVariant name = ds->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_NAME"));
    if (!name.isValid() || name.isNull())
        return std::nullopt;
    return name.toString();
}

std::optional<int> WholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> DecimalNumber(const QString &text)
{
    bool ok = false;
    const double value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace analyses
