#include "reports/RegisterReports.h"

#include "core/Registry.h"
#include "reports/ReportPrint.h"
#include "reports/TProtocolFM.h"

void RegisterReports(Registry &registry)
{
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
    registry.SetLink(links::ShowReportRows,
                     [](QWidget *owner, const QString &code, const QString &title, const QStringList &headings,
                        const QVector<QStringList> &rows) {
                         return ShowReportRows(owner, code, title, headings, rows);
                     });
}
