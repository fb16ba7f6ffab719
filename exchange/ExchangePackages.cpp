/*
 * Maps a register kind to the names and codes of its package: folder, archive, member files,
 * collecting code and workstation title. The functions keep no state. Paths are built from
 * KindName, and both MemberFile and DeleteMemberFiles compare names without regard to case, so
 * what the one finds the other removes. The rest computes the key of a clinic's row in a
 * collecting database, joins address parts and words errors, with ErrorReport resting on
 * ErrorKindName and ErrorMessage.
 */
#include "exchange/ExchangePackages.h"

#include "platform/db/ExceptionText.h"

#include <QDir>
#include <QFile>

#include <limits>

namespace exchange {

QString KindName(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Hypertension: return QStringLiteral("AG");
    case PackageKind::Stroke: return QStringLiteral("MI");
    case PackageKind::Pregnancy: return QStringLiteral("PREG");
    case PackageKind::SkinVenereal: return QStringLiteral("RKV");
    }
    return {};
}

// These strings become file names on export and are matched against files on disk. PAT_RREGNANCY
// is also the table that the pregnancy export selects from, so its odd spelling has to stay.
QStringList MemberNames(PackageKind kind)
{
    const QStringList ag = {QStringLiteral("AG_INVALID"), QStringLiteral("AG_HOSP"), QStringLiteral("AG_DRUGS"),
                            QStringLiteral("AG_DIFFICULTIES")};
    switch (kind) {
    case PackageKind::Hypertension:
        return QStringList{QStringLiteral("PATIENT"), QStringLiteral("CONST_PARAMS"), QStringLiteral("VISIT"),
                           QStringLiteral("VISIT_AG"), QStringLiteral("DISP"), QStringLiteral("DISEASES")}
               + ag;
    case PackageKind::Stroke:
        return QStringList{QStringLiteral("PATIENT"), QStringLiteral("CONST_PARAMS"), QStringLiteral("VISIT"),
                           QStringLiteral("VISIT_MI"), QStringLiteral("REAB_MI"), QStringLiteral("DISP"),
                           QStringLiteral("DISEASES")}
               + ag;
    case PackageKind::Pregnancy:
        return {QStringLiteral("PATIENT"), QStringLiteral("CONST_PARAMS"), QStringLiteral("VISIT"),
                QStringLiteral("VISIT_PREG"), QStringLiteral("PAT_RREGNANCY"), QStringLiteral("DISP"),
                QStringLiteral("DISEASES"), QStringLiteral("SERVICES")};
    case PackageKind::SkinVenereal:
        return QStringList{QStringLiteral("PATIENT"), QStringLiteral("CONST_PARAMS"), QStringLiteral("DISP"),
                           QStringLiteral("VISIT"), QStringLiteral("DISEASES"), QStringLiteral("REAB_MI")}
               + ag + QStringList{QStringLiteral("VISIT_RKV")};
    }
    return {};
}

QString KindFolder(const QString &programFolder, PackageKind kind)
{
    return QDir(programFolder).filePath(KindName(kind)) + QLatin1Char('/');
}

QString ArchivePath(const QString &programFolder, PackageKind kind, int clinicCode)
{
    return KindFolder(programFolder, kind) + KindName(kind) + QString::number(clinicCode) + QStringLiteral(".ZIP");
}

QString MemberFile(const QString &folder, const QString &member)
{
    const QString wanted = member + QStringLiteral(".xml");
    const QDir dir(folder);
    // On Linux "PATIENT.XML" and "PATIENT.xml" are two names: the members
    // are looked up as the old system did, ignoring case.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    // Nothing matched, or the folder is missing: the path then names a file that does not exist,
    // and the caller has to find that out.
    return dir.filePath(wanted);
}

void DeleteMemberFiles(const QString &folder, PackageKind kind)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList members = MemberNames(kind);
    // The search does not stop at the first match, so PATIENT.XML and PATIENT.xml lying side by
    // side both go.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        for (const QString &member : members)
            if (name.compare(member + QStringLiteral(".xml"), Qt::CaseInsensitive) == 0)
                QFile::remove(dir.filePath(name));
}

int CollectingCode(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Hypertension: return 99990099;
    case PackageKind::Pregnancy: return 99990199;
    case PackageKind::Stroke: return 99990299;
    case PackageKind::SkinVenereal: return 99990399;
    }
    return 0;
}

QString CollectingName(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Hypertension: return QStringLiteral("МЕДИЦИНСКАЯ СТАТИСТИКА: Объединенная БД гипертоников");
    case PackageKind::Pregnancy: return QStringLiteral("МЕДИЦИНСКАЯ СТАТИСТИКА: Объединенная БД беременных");
    case PackageKind::Stroke: return QStringLiteral("МЕДИЦИНСКАЯ СТАТИСТИКА: Объединенная БД больных инсультом");
    case PackageKind::SkinVenereal:
        return QStringLiteral(
            "МЕДИЦИНСКАЯ СТАТИСТИКА: Объединенная БД пациентов с кожновенерологическими заболеваниями");
    }
    return {};
}

KeyOverflow::KeyOverflow() : std::runtime_error("Целочисленное переполнение") {}

// Puts the clinic code in front of the key by decimal places: clinic 215 and key 1234 give 215 *
// 1000000 + 1234 = 215001234. A seven-digit key takes the larger scale, so clinic 214 and key
// 1234567 give 2141234567, while clinic 215 already overflows there. Keys from 10000000 up have no
// scale and yield nullopt.
std::optional<int> RekeyRegisterId(int clinicCode, int key)
{
    qint64 scale = 0;
    if (key < 1000000)
        scale = 1000000;
    else if (key < 10000000)
        scale = 10000000;
    else
        return std::nullopt;
    const auto fits = [](qint64 v) {
        return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
    };
    // The arithmetic runs in 64 bits so that an overflow is seen before narrowing; in plain int it
    // would be undefined behaviour.
    const qint64 product = qint64(clinicCode) * scale;
    if (!fits(product))
        throw KeyOverflow();
    const qint64 sum = product + key;
    if (!fits(sum))
        throw KeyOverflow();
    // The largest 32-bit value is not given out as a key: clinic 2147 with key 483647 makes
    // exactly 2147483647 and yields nullopt, while key 483648 throws above.
    if (sum >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    return int(sum);
}

QString AddressLine(const QString &streetName, const QString &house, const QString &building, const QString &flat)
{
    QString line = streetName.trimmed();
    // Building and flat need a house to refer to, so without one the street stands alone. An empty
    // street gives an empty line even when the house is known.
    if (line.isEmpty() || house.trimmed().isEmpty())
        return line;
    line += QStringLiteral(", ") + house.trimmed();
    if (!building.trimmed().isEmpty())
        line += QStringLiteral("/") + building.trimmed();
    if (!flat.trimmed().isEmpty())
        line += QStringLiteral(", ") + flat.trimmed();
    return line;
}

QString ErrorKindName(const std::exception &e)
{
    // Tested first because the name shown for KeyOverflow differs from its C++ class name; other
    // errors are named by the platform's function.
    if (dynamic_cast<const KeyOverflow *>(&e))
        return QStringLiteral("EIntOverflow");
    return platform::db::exceptionKindName(e);
}

QString ErrorMessage(const std::exception &e)
{
    if (dynamic_cast<const KeyOverflow *>(&e))
        return QString::fromUtf8(e.what());
    return platform::db::exceptionMessage(e);
}

QString ErrorReport(const QString &sentence, const std::exception &e)
{
    return sentence + QStringLiteral("\n\n") + ErrorKindName(e) + QLatin1Char('\n') + ErrorMessage(e);
}

} // namespace exchange
