#include "reports/RegisterReports.h"

#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "reports/ReportPrint.h"
#include "reports/TDHPatternsFM.h"
#include "reports/TProtocolFM.h"
#include "reports/TfmEHealth.h"
#include "reports/TTableF1FM.h"
#include "reports/TTablesFM.h"
#include "reports/SpecialIdentification.h"
#include "reports/ReportTable.h"
#include "reports/TfmControl.h"
#include "reports/TfmSpecial.h"
#include "reports/TfmPeriodMKB.h"
#include "reports/TfmZabol.h"

#include <QLineEdit>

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
    // The special identification of the open table's current cell (the
    // dialog made at start-up; made here when a caller came first).
    registry.RegisterCommand(QStringLiteral("TfmSpecial"), [](QWidget *) {
        if (!TableF1FM)
            return false;
        if (!fmSpecial)
            fmSpecial = new TfmSpecial;
        fmSpecial->Book = &TableF1FM->book();
        fmSpecial->exec();
        fmSpecial->Book = nullptr;
        return true;
    });
    // The control condition over a row (ControlConditionMode 1) or a column
    // (2) at the open table's current cell: the stored texts, or the cell's
    // address as the condition proposed. True when it was stored.
    registry.RegisterCommand(QStringLiteral("TfmControl"), [](QWidget *parent) {
        const int mode = reports::ControlConditionMode;
        if (!TableF1FM || (mode != 1 && mode != 2))
            return false;
        platform::sheet::Workbook &book = TableF1FM->book();
        TfmControl dialog(book, parent);
        dialog.setWindowTitle(mode == 1 ? QStringLiteral("Установка условий контроля над строкой")
                                        : QStringLiteral("Установка условий контроля над колонкой"));
        const reports::ControlCondition stored =
            reports::StoredControlCondition(book, mode, reports::CurrentRow, reports::CurrentCol);
        dialog.edCondition->setText(stored.condition.isEmpty()
                                        ? reports::ProposedCondition(reports::CurrentRow, reports::CurrentCol)
                                        : stored.condition);
        if (!stored.message.isEmpty())
            dialog.edText->setText(stored.message);
        return dialog.exec() == QDialog::Accepted;
    });
    registry.RegisterCommand(QStringLiteral("acDHPatterns"), [](QWidget *parent) {
        if (!Datamod)
            return false;
        ProtocolMode = reports::ProtocolTemplate;
        TDHPatternsFM list(parent);
        DHPatternsFM = &list;
        list.exec();
        return true;
    });
    registry.SetLink(links::ProtocolEditor, [](QWidget *owner, const links::ProtocolEditorCall &call) {
        return reports::OpenProtocolEditor(owner, call);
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
                             options.selectFirstBodyCell, options.alwaysShow, options.firstTemplate);
                         return filled;
                     });
    registry.SetLink(links::ShowReportRows,
                     [](QWidget *owner, const QString &code, const QString &title, const QStringList &headings,
                        const QVector<QStringList> &rows) {
                         return ShowReportRows(owner, code, title, headings, rows);
                     });
}
