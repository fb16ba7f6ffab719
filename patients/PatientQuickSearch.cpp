#include "patients/PatientQuickSearch.h"

#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QDir>
#include <QFileInfo>

using platform::db::ClientDataSet;

bool LocatePatientByName(ClientDataSet &patients, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || !patients.Active())
        return false;
    const platform::db::Field &fio = patients.FieldByName(QStringLiteral("FIO"));
    for (int row = 0, n = patients.RecordCount(); row < n; ++row) {
        if (patients.ValueAt(row, fio.Index()).toString().startsWith(wanted, Qt::CaseInsensitive)) {
            patients.SetRecNo(row + 1);
            return true;
        }
    }
    return false;
}

bool LocatePatientByCode(ClientDataSet &patients, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || !patients.Active())
        return false;
    const platform::db::Field &code = patients.FieldByName(QStringLiteral("KOD_PATIENT"));
    // One pass: the exact code wins, else the first code beginning with it.
    int prefixRow = -1;
    for (int row = 0, n = patients.RecordCount(); row < n; ++row) {
        const QVariant value = patients.ValueAt(row, code.Index());
        if (value.isNull())
            continue;
        const QString text = value.toString();
        if (text.compare(wanted, Qt::CaseInsensitive) == 0) {
            patients.SetRecNo(row + 1);
            return true;
        }
        if (prefixRow < 0 && text.startsWith(wanted, Qt::CaseInsensitive))
            prefixRow = row;
    }
    if (prefixRow < 0)
        return false;
    patients.SetRecNo(prefixRow + 1);
    return true;
}

QString BuildPatientFilterText(const QString &userFilter, bool userFilterOn, bool clinicConditionOn,
                               int clinicCode, bool hypertensionOn)
{
    const QString clinic = QStringLiteral("MY_HOSPITAL_KOD = ") + QString::number(clinicCode);
    QString text;
    if (userFilterOn && clinicConditionOn)
        text = userFilter.isEmpty() ? clinic : userFilter + QStringLiteral(" AND (") + clinic + QLatin1Char(')');
    else if (userFilterOn)
        text = userFilter;
    else if (clinicConditionOn)
        text = clinic;
    if (hypertensionOn) {
        const QString ag = QStringLiteral("(IS_AG > 0) AND (IS_AG < 3)");
        text = text.isEmpty() ? ag : text + QStringLiteral(" AND ") + ag;
    }
    return text;
}

QString JoinUserFilters(ClientDataSet &filters)
{
    if (!filters.Active())
        return {};
    const platform::db::Field *onOff = filters.FindField(QStringLiteral("ONOFF"));
    const platform::db::Field *textF = filters.FindField(QStringLiteral("TEXT_F"));
    if (!onOff || !textF)
        return {};
    QStringList parts;
    for (int row = 0, n = filters.RecordCount(); row < n; ++row) {
        const QVariant on = filters.ValueAt(row, onOff->Index());
        if (!on.isNull() && on.toInt() == 1)
            parts << filters.ValueAt(row, textF->Index()).toString();
    }
    return parts.join(QStringLiteral(" and "));
}

PatientRowLook PatientRowLookAt(const ClientDataSet &patients, int row, bool hospitalWorkstation,
                                int clinicCode, const QDate &lastUpdateDate)
{
    PatientRowLook look;
    const auto value = [&](const char *name) {
        const platform::db::Field *f = patients.FindField(QString::fromLatin1(name));
        return f ? patients.ValueAt(row, f->Index()) : QVariant();
    };
    look.italic = !value("DATE_DELETE").isNull();
    if (hospitalWorkstation) {
        const QVariant stac = value("IS_STAC");
        if (!stac.isNull() && stac.toInt() == 1) {
            look.highlighted = true;
            look.background = QColor(255, 255, 128);
        }
        return look;
    }
    const QVariant updated = value("UPDATE_DATE");
    const auto isOurs = [clinicCode](const QVariant &code) { return !code.isNull() && code.toInt() == clinicCode; };
    const bool notFound = (!isOurs(value("MY_HOSPITAL_KOD")) && !isOurs(value("GIN_HOSP_KOD")))
        || !IsAttachedPatient(updated.toDate(), lastUpdateDate);
    if (notFound) {
        look.highlighted = true;
        look.background = QColor(255, 255, 179);
    }
    return look;
}

QString FindFullListFile(const QString &backupPathTab, QString *lastTried)
{
    QString path = backupPathTab;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut >= 0 ? path.left(cut + 1) : QString();
    const QString wanted = folder + QStringLiteral("full.dbf");
    if (lastTried)
        *lastTried = wanted;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfo exact(dir, QStringLiteral("full.dbf"));
    if (exact.isFile())
        return exact.filePath();
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names)
        if (name.compare(QStringLiteral("full.dbf"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

QString FullListMissingMessage(const QString &path)
{
    return QStringLiteral("Файл \"") + path + QStringLiteral("\" отсутствует!");
}
