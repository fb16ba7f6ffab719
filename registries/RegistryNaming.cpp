#include "registries/RegistryNaming.h"

#include "core/ProgramFolder.h"

namespace registries {

namespace {

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

} // namespace

RegistryNumber NextRegistryNumber(std::optional<qint64> acc4, int month)
{
    int previous = 0;
    if (acc4) {
        const QString s = QString::number(*acc4);
        if (s.mid(1, 2).toInt() == month)
            previous = s.mid(3, 2).toInt();
    }
    RegistryNumber r;
    r.number = previous + 1;
    if (r.number > 99)
        r.number = 1;
    r.acc4 = (QStringLiteral("9") + twoDigits(month) + twoDigits(r.number)).toInt();
    return r;
}

QString ClinicCode4(int hospitalLpuCode, int currentLpuCode)
{
    const int code = hospitalLpuCode != 0 ? hospitalLpuCode : currentLpuCode;
    return QString::number(code).rightJustified(4, QLatin1Char('0'));
}

QString InsurerCode2(const QString &insurer)
{
    if (insurer.isEmpty())
        return QStringLiteral("00");
    if (insurer.size() == 1)
        return QLatin1Char('0') + insurer;
    return insurer;
}

bool InsurerCodeUsable(const QString &insurer)
{
    for (const QChar c : insurer.trimmed())
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString RegistryDbfName(const QString &kind, const QString &clinic4, const QString &insurer2,
                         const QDate &periodEnd, int number)
{
    return kind + QLatin1Char('_') + clinic4 + insurer2 + QLatin1Char('_') + periodEnd.toString(QStringLiteral("yyMM"))
           + twoDigits(number) + QStringLiteral(".DBF");
}

QString PreviewFileName(bool outOfRegion, int clinicCode, const QDate &periodEnd, int number)
{
    return QLatin1Char(outOfRegion ? 'M' : 'V') + ClinicCode4(0, clinicCode) + twoDigits(periodEnd.month())
           + QString::number(number) + QStringLiteral(".DBF");
}

QString RegistryOutputFolder(const QString &backupPathTab)
{
    QString folder = backupPathTab.trimmed();
    if (folder.isEmpty())
        folder = ProgramFolder();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace registries
