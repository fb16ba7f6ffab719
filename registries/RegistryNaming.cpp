/*
 * Puts together registry file names from a kind or region letter, clinic, insurer, period and
 * number.
 */
#include "registries/RegistryNaming.h"


namespace registries {

namespace {

// Pads but does not cut: 3 gives "03", 100 stays "100".
QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

} // namespace

QString RegistryDbfName(const QString &kind, const QString &clinic4, const QString &insurer2,
                         const QDate &periodEnd, int number)
{
    return kind + QLatin1Char('_') + clinic4 + insurer2 + QLatin1Char('_') + periodEnd.toString(QStringLiteral("yyMM"))
           + twoDigits(number) + QStringLiteral(".DBF");
}

QString PreviewFileName(bool outOfRegion, int clinicCode, const QDate &periodEnd, int number)
{
    // The number goes in unpadded, so 3 adds one character and 12 adds two.
    return QLatin1Char(outOfRegion ? 'M' : 'V') + ClinicCode4(0, clinicCode) + twoDigits(periodEnd.month())
           + QString::number(number) + QStringLiteral(".DBF");
}

} // namespace registries
