#include "reports/RegisterReports.h"

#include "core/Registry.h"
#include "reports/ReportPrint.h"
#include "reports/TPreviewFM.h"
#include "reports/TPrintDlgFM.h"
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
    // The two print dialogs for another window's workbook: the owner is the
    // protocol editor (PrintTarget "EH"), whose spreadsheet is its "Book".
    registry.RegisterCommand(QStringLiteral("TPreviewFM"), [](QWidget *owner) {
        SetProtocolEditorOwner(owner);
        TPreviewFM preview(owner);
        TPrintDlgFM setup(owner);
        preview.exec();
        return true;
    });
    registry.RegisterCommand(QStringLiteral("TPrintDlgFM"), [](QWidget *owner) {
        SetProtocolEditorOwner(owner);
        TPrintDlgFM setup(owner);
        return setup.exec() == QDialog::Accepted;
    });
}
