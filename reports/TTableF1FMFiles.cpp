// The report-table window's cell dialogs, sheet list, HTML pages and
// "Сохранить как ..": the commands and their dialogs; the work is in
// CellDialogs.h, SheetLevels.h, HtmlPages.h and SaveAs.h.
#include "reports/TTableF1FM.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/CellDialogs.h"
#include "reports/HtmlPages.h"
#include "reports/ReportTable.h"
#include "reports/SaveAs.h"
#include "reports/TSheetListFM.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

using platform::sheet::Workbook;
using namespace reports;

namespace {

// The save dialog keeps its last name and filter for the next use.
QString lastSaveName;
// Counted from 1, so MsaveClick subtracts 1 to index the filter list. Being file-level, both
// values are shared by all table windows and last until the program ends.
int lastSaveFilter = 1;

// Looks the report's name up by ReportCode. A missing connection or any database error gives an
// empty name, so an HTML export goes on without it instead of failing.
QString tableName()
{
    if (!Datamod)
        return {};
    try {
        return Datamod->SQLConnectF1Tables
            .scalar(QStringLiteral("select NAMEFOLDER from CAT where KODELMT = ?"), {ReportCode})
            .toString();
    } catch (...) {
        return {};
    }
}

// Reads the dataset's current record, so the result depends on where its cursor stands. An absent
// or closed dataset, or one without F_NAME, gives an empty string.
QString clinicName()
{
    if (!Datamod || !Datamod->cdsOurHospitals || !Datamod->cdsOurHospitals->Active()
        || !Datamod->cdsOurHospitals->FindField(QStringLiteral("F_NAME")))
        return {};
    return Datamod->cdsOurHospitals->FieldByName(QStringLiteral("F_NAME")).AsString();
}

const QString kCannotCreate = QStringLiteral("Невозможно создать файл");

} // namespace

void TTableF1FM::mCellsClick() { RunCellFormatDialog(book(), this); }

void TTableF1FM::MrowHClick(const QString &command) { RunCellSizeDialog(book(), command, this); }

void TTableF1FM::MOperationsClick() { RunCellOperationsDialog(book(), this); }

void TTableF1FM::sbSheetClick()
{
    auto *list = new TSheetListFM(*Book, this);
    // The global pointer is valid just while the modal dialog runs; it is cleared before the
    // delete so that nobody can reach a destroyed form through it.
    SheetListFM = list;
    list->exec();
    SheetListFM = nullptr;
    delete list;
}

bool TTableF1FM::WriteHtmlIndex(const QString &path, const QString &workFolder, QString *error)
{
    // The previous states are saved and put back rather than set to true, so a caller that had
    // already switched painting or events off finds them still off.
    const bool repaint = Book->Repaint(), events = Book->DoSelChange();
    const bool statusShown = m_status->isVisible();
    Book->SetRepaint(false);
    Book->SetDoSelChange(false);
    m_status->hide();
    // The qualifier is needed: inside this class the plain name finds the member function, which
    // hides the free one.
    const bool ok = reports::WriteHtmlIndex(book(), path, ReportCode, tableName(), workFolder, error);
    Book->SetRepaint(repaint);
    Book->SetDoSelChange(events);
    m_status->setVisible(statusShown);
    return ok;
}

void TTableF1FM::imHTMLPageClick()
{
    const QString name = QStringLiteral("T%1.HTM").arg(ReportCode);
    const auto chosen = platform::ui::saveFile(QStringLiteral("Сохранить как страницу сборника таблиц"), QString(),
                                               QStringLiteral("HTML|*.HTM"), name);
    if (!chosen)
        return;
    // Whatever name was typed, the index takes the table's name in the chosen
    // folder (its letters kept: file names are case-sensitive here).
    const QString folder = QFileInfo(*chosen).absolutePath() + QLatin1Char('/');
    QString error;
    if (!WriteHtmlIndex(folder + name, QString(), &error))
        platform::ui::error(error);
}

QString TTableF1FM::PreparePharmacySave() { return PreparePharmacyFile(book(), CurrentLpuCode, clinicName()); }

void TTableF1FM::MsaveClick()
{
    QString name = lastSaveName;
    int filter = lastSaveFilter;
    // A pharmacy table ignores the remembered choice: its prepared name and the DBF filter are
    // proposed instead.
    if (IsPharmacyKind(DbfKind(book()))) {
        name = PreparePharmacySave();
        filter = kSaveAsDbf;
    }
    const QStringList filters = SaveAsFilters();
    QFileDialog dialog(this, QStringLiteral("Сохранить как внешний файл"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.value(filter - 1));
    // Qt adds this extension to a name typed without one.
    dialog.setDefaultSuffix(QStringLiteral("VTS"));
    if (!name.isEmpty())
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // Remembered before writing, so a failed save still proposes the same name and format next
    // time.
    lastSaveName = QFileInfo(path).fileName();
    // A filter not found in the list gives -1, then 0, and is raised to 1; the third filter, at
    // index 2, gives 3. The path's extension may then override it.
    lastSaveFilter = SaveAsFilterForPath(path, std::max(1, int(filters.indexOf(dialog.selectedNameFilter())) + 1));
    SaveAsFile(path, lastSaveFilter);
}

// Takes one of three routes: a copy of a single sheet, a DBF file, or the whole workbook, either
// as HTML pages or in a workbook format. Errors are shown here, so the caller needs the result
// only to know whether a file was made.
bool TTableF1FM::SaveAsFile(const QString &path, int chosenFilter)
{
    // The name's extension decides what is written, whatever the filter.
    const int filter = SaveAsFilterForPath(path, chosenFilter);
    Workbook &b = book();
    const QFileInfo info(path);
    if (SaveAsOneSheet(filter)) {
        QString error;
        if (!WriteOneSheetCopy(b, path, SaveAsFileType(filter), &error)) {
            platform::ui::error(kCannotCreate);
            return false;
        }
        return true;
    }
    if (filter == kSaveAsDbf) {
        QString error;
        // The question is handed over as a callback, so it is asked only if WriteSheetDbf finds
        // that it needs an answer.
        const bool ok = WriteSheetDbf(b, path, [] {
            return platform::ui::askYesNo(kDeleteDbfQuestion, platform::ui::kConfirmCaption,
                                          platform::ui::MessageButton::Yes)
                   == platform::ui::MessageButton::Yes;
        }, &error);
        if (!ok) {
            platform::ui::error(error);
            return false;
        }
        platform::ui::information(QStringLiteral("DBF-файл создан!"));
        return true;
    }
    // Writing starts from sheet 1 with no sheets grouped. The user's sheet is restored below
    // before the result is examined, so this happens after a failure too.
    const int sheet = b.Sheet();
    b.SetSheet(1);
    SelectCurrentOnly(b);
    bool ok = false;
    if (filter == kSaveAsHtml) {
        // Bare names: the pages land in the chosen folder and link to each other by name.
        ok = WriteHtmlIndex(info.fileName(), info.absolutePath() + QLatin1Char('/'));
    } else {
        const int type = SaveAsFileType(filter);
        // Type 0 means the filter has no workbook format; nothing is written then, and it is
        // reported like a failed write.
        ok = type != 0 && b.Write(WorkbookFilePath(path, type), type);
    }
    b.SetSheet(sheet);
    SelectCurrentOnly(b);
    if (!ok)
        platform::ui::error(kCannotCreate);
    return ok;
}
