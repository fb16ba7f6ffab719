/*
 * Finds display names in the data module's code books and reads typed numbers; a failed look-up or
 * reading comes back as nullopt.
 */
#include "dispensary/AnalysisWidgets.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QLocale>

namespace analyses {

std::optional<QString> BookName(const QString &dataSet, const QVariant &code, const QString &keyField,
                                const QString &nameField)
{
    platform::db::ClientDataSet *ds = Datamod ? Datamod->dataSet(dataSet) : nullptr;
    if (!ds || !code.isValid() || code.isNull())
        return std::nullopt;
    // The book is left open afterwards, so later look-ups find it ready.
    if (!ds->Active())
        ds->Open();
    const QVariant name = ds->Lookup(keyField, code, nameField);
    if (!name.isValid() || name.isNull())
        return std::nullopt;
    return name.toString();
}

std::optional<QString> IcdName(const QString &code)
{
    // An empty but non-null string would pass BookName's own null check.
    if (code.isEmpty())
        return std::nullopt;
    return BookName(QStringLiteral("cdsIndices"), code, QStringLiteral("KOD_ALT"), QStringLiteral("DISPLAY_NAME"));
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
    // "1,5" becomes "1.5" and reads as 1.5; "1,234.5" becomes "1.234.5" and is refused.
    const double value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace analyses
