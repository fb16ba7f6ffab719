// The register export routines: the patients of one register with the
// visits entered in a period, written as the member packets of a package
// into the kind folder (ExportRegisterData for hypertension and stroke,
// ExportPregnancyData for pregnancy). Windowless: the list window is asked
// through the hooks.
#pragma once

#include "exchange/ExchangePackages.h"
#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class TDatamod;

namespace exchange {

struct ExportHooks
{
    // The register patients without a valid clinic code ("Иванов Иван
    // Иванович - 01.02.1950"); false: the export is cancelled.
    std::function<bool(const QStringList &lines)> confirmWithoutCode;
    // The pregnancy summary after the export.
    std::function<void(const QStringList &lines, const QDate &lower, const QDate &upper)> showSummary;
    // Shows the export's error box.
    platform::ui::ShowBox showBox;
};

class RegisterExport
{
public:
    RegisterExport(TDatamod &dm, const QString &kindFolder);

    // True when every member file was written; false after showing the
    // error ("Ошибка при формировании данных :") or when cancelled.
    bool ExportRegisterData(PackageKind kind, const QDate &lower, const QDate &upper, const ExportHooks &hooks);
    bool ExportPregnancyData(const QDate &lower, const QDate &upper, const ExportHooks &hooks);

    // The register filter of the patient list.
    static QString RegisterFilter(PackageKind kind);
    // The pregnancy summary line of a patient.
    static QString SummaryLine(const QString &name, const QString &birthText, int visits, int pregnancyVisits);

private:
    bool run(PackageKind kind, const QDate &lower, const QDate &upper, const ExportHooks &hooks);
    TDatamod &m_dm;
    QString m_folder;
};

} // namespace exchange
