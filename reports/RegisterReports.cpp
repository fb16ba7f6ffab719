#include "reports/RegisterReports.h"

#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "reports/ReportPrint.h"
#include "reports/TProtocolFM.h"
#include "reports/TTableF1FM.h"
#include "reports/TTablesFM.h"
#include "reports/TfmPeriodMKB.h"
#include "reports/TfmZabol.h"

void RegisterReports(Registry &registry)
{
    // "Все отчеты": the report catalogue, shown modally.
    registry.RegisterCommand(QStringLiteral("acGoToF1Tables"), [](QWidget *parent) {
        if (!Datamod)
            return false;
        DialogUseMode = 0;
        TTablesFM catalogue(parent);
        catalogue.exec();
        return true;
    });
    // The fill command of a morbidity table (the "ZBL" codes, "VN1", "VN2",
    // "F57", "ПРОФИЛИ30", "FORMA12"): the morbidity dialog over the open
    // table's workbook (made after the login; made here when a caller came
    // first).
    registry.RegisterCommand(QStringLiteral("TfmZabol"), [](QWidget *) {
        if (!Datamod || !TableF1FM)
            return false;
        if (!fmZabol)
            fmZabol = new TfmZabol;
        fmZabol->Book = &TableF1FM->book();
        fmZabol->exec();
        fmZabol->Book = nullptr;
        return true;
    });
    // The selection by ICD range: "SQLN" fills the table itself; "SQLM"
    // hands its values to the table window's run.
    registry.RegisterCommand(QStringLiteral("TfmPeriodMKB"), [](QWidget *parent) {
        if (!Datamod || !TableF1FM)
            return false;
        TfmPeriodMKB dialog(parent);
        dialog.Book = &TableF1FM->book();
        dialog.exec();
        return true;
    });
    registry.SetLink(links::ShowProtocol, [](const QString &caption, const QString &text) {
        ShowProtocolWindow(caption, text);
    });
    registry.SetLink(links::AppendToProtocol, [](const QString &caption, const QString &text) {
        AppendToProtocolWindow(caption, text);
    });
    registry.SetLink(links::PrintReportDocument,
                     [](QWidget *owner, const QString &code,
                        const std::function<void(platform::sheet::Workbook &)> &fill) {
                         const PrintOutcome o = PrintReportDocument(owner, code, fill);
                         return o == PrintOutcome::Shown || o == PrintOutcome::Printed;
                     });
    registry.SetLink(links::PrintReportDocumentWith,
                     [](QWidget *owner, const QString &code,
                        const std::function<void(platform::sheet::Workbook &)> &fill,
                        const links::ReportDocumentOptions &options) {
                         bool filled = false;
                         PrintReportDocument(
                             owner, code,
                             [&](platform::sheet::Workbook &b) {
                                 filled = true;
                                 if (fill)
                                     fill(b);
                             },
                             options.selectFirstBodyCell, options.alwaysShow);
                         return filled;
                     });
    registry.SetLink(links::ShowReportRows,
                     [](QWidget *owner, const QString &code, const QString &title, const QStringList &headings,
                        const QVector<QStringList> &rows) {
                         return ShowReportRows(owner, code, title, headings, rows);
                     });
}
