/*
 * Opens a report template by its code and hands it to the report-table window, to be filled and
 * then shown or printed. Both public routes go through chooseTemplate, which leaves the dataset
 * cdsF1Tables open on the chosen row and puts that row's KODELMT into the global ReportCode before
 * the window is built. The two datasets are shared through Datamod, so they stay open while the
 * window is in use and are closed afterwards, with P_STAT cleared for the next caller.
 * PrintReportDocument lets a callback write the sheet and reports how it ended, while
 * ShowReportRows writes a title, headings and rows itself.
 */
#include "reports/ReportPrint.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QScopeGuard>

#include <memory>

using platform::db::ClientDataSet;
namespace sheet = platform::sheet;

namespace {

// Opens cdsF1Tables over sdsReport for the code; the number of rows found.
int openTemplates(const QString &code)
{
    // The parameter is set while sdsReport is closed, and cdsF1Tables is closed before it gets its
    // provider and empty command text, so both open with the new code and not with rows of an
    // earlier report.
    ClientDataSet *sds = Datamod->dataSet(QStringLiteral("sdsReport"));
    ClientDataSet *cds = Datamod->dataSet(QStringLiteral("cdsF1Tables"));
    sds->Close();
    sds->Params().ParamByName(QStringLiteral("P_STAT")).SetAsString(code);
    sds->Open();
    cds->Close();
    Datamod->SetProviderName(cds, QStringLiteral("dspReports"));
    // The statement is taken afresh, so P_STAT comes from sdsReport.
    cds->SetCommandText(QString());
    cds->Open();
    return cds->RecordCount();
}

// Undoes openTemplates: the client dataset closes before the source it was filled from, and P_STAT
// is left without a value.
void closeTemplates()
{
    ClientDataSet *sds = Datamod->dataSet(QStringLiteral("sdsReport"));
    ClientDataSet *cds = Datamod->dataSet(QStringLiteral("cdsF1Tables"));
    cds->Close();
    sds->Close();
    sds->Params().ParamByName(QStringLiteral("P_STAT")).Clear();
}

// The chosen template row; false when there is none or the user cancelled.
bool chooseTemplate(QWidget *owner, const QString &code, PrintOutcome &outcome, bool firstTemplate = false)
{
    ClientDataSet *cds = Datamod->dataSet(QStringLiteral("cdsF1Tables"));
    // The datasets stay open on return, also when the answer is false, because the caller still
    // needs the chosen row; closing them is therefore the caller's duty on both results.
    const int found = openTemplates(code);
    if (found == 0) {
        platform::ui::information(QStringLiteral("Отсутствует отчет с кодом '%1'").arg(code));
        outcome = PrintOutcome::NoTemplate;
        return false;
    }
    if (found > 1 && firstTemplate) {
        cds->First();
    } else if (found > 1) {
        const auto pick = registry().Link(links::PickFromList);
        // The list starts from the first row, and the row the user leaves current is the choice:
        // the fields below are read from wherever the cursor stands. A pick link that is not
        // registered counts as a cancel.
        cds->First();
        if (!pick || !pick(owner, *cds, QStringLiteral("NAMEFOLDER"), QStringLiteral("Отчеты с типом '%1'").arg(code),
                           450, 400)) {
            outcome = PrintOutcome::Cancelled;
            return false;
        }
    }
    ReportCode = cds->FieldByName(QStringLiteral("KODELMT")).AsInteger();
    // A template row may exist without a table stored in it; it is refused here, before a window
    // is built on it.
    if (cds->FieldByName(QStringLiteral("TABF1")).AsBytes().isEmpty()) {
        platform::ui::information(QStringLiteral("Отчет с кодом '%1' пуст: в нем нет таблицы").arg(code));
        outcome = PrintOutcome::EmptyTemplate;
        return false;
    }
    return true;
}

} // namespace

PrintOutcome PrintReportDocument(QWidget *owner, const QString &code,
                                 const std::function<void(sheet::Workbook &)> &fill)
{
    return PrintReportDocument(owner, code, fill, false, false);
}

PrintOutcome PrintReportDocument(QWidget *owner, const QString &code,
                                 const std::function<void(sheet::Workbook &)> &fill, bool selectFirstBodyCell,
                                 bool alwaysShow, bool firstTemplate)
{
    if (!Datamod)
        return PrintOutcome::NoTemplate;
    // Closed on every way out, a failing fill's too.
    auto closing = qScopeGuard([] { closeTemplates(); });
    PrintOutcome outcome = PrintOutcome::Shown;
    if (chooseTemplate(owner, code, outcome, firstTemplate)) {
        auto window = std::make_unique<TTableF1FM>(owner);
        if (selectFirstBodyCell) {
            sheet::Workbook &b = window->book();
            // The first body cell lies one row below the head and one column past the side
            // columns. It is selected before the fill, so that a callback working from the active
            // cell starts there.
            b.SetSelection(reports::LastHeadRow + 1, SideColumnCount + 1, reports::LastHeadRow + 1,
                           SideColumnCount + 1);
        }
        if (fill)
            fill(window->book());
        // With the setup window switched off and no alwaysShow, the sheet goes straight to the
        // printer and the window is never shown; the outcome then comes from the print result.
        if (ShowPrintSetup || alwaysShow) {
            window->exec();
            outcome = PrintOutcome::Shown;
        } else {
            // The window's print says why it failed; the callers need not.
            switch (TTableF1FM::PrintSheet(*window->Book, false)) {
            case sheet::SheetView::PrintResult::Printed:
                outcome = PrintOutcome::Printed;
                break;
            case sheet::SheetView::PrintResult::Cancelled:
                outcome = PrintOutcome::Cancelled;
                break;
            default:
                outcome = PrintOutcome::PrintFailed;
                break;
            }
        }
    }
    return outcome;
}

bool ShowReportRows(QWidget *owner, const QString &code, const QString &title, const QStringList &headings,
                    const QVector<QStringList> &rows)
{
    if (!Datamod)
        return false;
    PrintOutcome outcome = PrintOutcome::Shown;
    // The outcome is dropped here: a missing template, an empty one and a cancelled choice all
    // give the caller false.
    if (!chooseTemplate(owner, code, outcome)) {
        closeTemplates();
        return false;
    }
    {
        // The inner block destroys the window before closeTemplates runs, so the datasets outlive
        // it.
        TTableF1FM window(owner);
        sheet::Workbook &b = window.book();
        reports::SelectCurrentOnly(b);
        // Values alone are cleared, so the template's formatting stays for the new rows. At least
        // columns 1 and 2 are covered, even when the sheet's last column is smaller.
        if (b.LastRow() > reports::LastHeadRow)
            b.ClearRange(reports::LastHeadRow + 1, 1, b.LastRow(), std::max(2, b.LastCol()), sheet::kClearValues);
        b.SetTextRC(99, 2, title);
        for (int i = 0; i < headings.size(); ++i)
            b.SetTextRC(reports::LastHeadRow, 2 + i, headings[i]);
        for (int n = 0; n < rows.size(); ++n)
            for (int i = 0; i < rows[n].size(); ++i)
                b.SetTextRC(reports::LastHeadRow + 1 + n, 2 + i, rows[n][i]);
        window.exec();
    }
    closeTemplates();
    return true;
}
