// The report-table window's own fills (sheet loads, patient documents,
// the list dialog, the foreign-citizens report) and its row, write-back,
// pharmacy and DBF commands.
#include "reports/TTableF1FM.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "core/ProgramFolder.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "reports/DispensaryListXml.h"
#include "reports/ReportDocumentFills.h"
#include "reports/ReportPharmacy.h"
#include "reports/ReportSheetLoads.h"
#include "reports/ReportTable.h"
#include "reports/ReportWriteBacks.h"
#include "reports/TfmSpisDD.h"
#include "reports/TfmStrana.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>

#include <QDate>

#include <cmath>
#include <map>

using platform::sheet::Workbook;
using namespace reports;

namespace {

using Load = std::function<CommandOutcome(TDatamod &, Workbook &, const ReportProgress &)>;

// The loads run under the wait cursor; a question one asks shows the
// ordinary one.
platform::ui::MessageButton askOverWait(const platform::ui::Message &question)
{
    // Qt stacks override cursors: the arrow is put on top of the wait cursor, and the restore
    // takes off just the arrow, so the load continues under the wait cursor.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const platform::ui::MessageButton answer = platform::ui::showBox(question);
    QGuiApplication::restoreOverrideCursor();
    return answer;
}

// Maps a command name to its load. ownFillEnabled and runOwnFill both consult this map, so a new
// sheet load needs just an entry here to be both enabled and run.
const std::map<QString, Load> &sheetLoads()
{
    // Adapts loads that report no progress to the common signature by dropping the third argument.
    // The function pointer is captured by value, as the wrapper outlives this call.
    const auto plain = [](CommandOutcome (*load)(TDatamod &, Workbook &)) {
        return Load([load](TDatamod &d, Workbook &b, const ReportProgress &) { return load(d, b); });
    };
    static const std::map<QString, Load> loads = {
        {QStringLiteral("LoadServicesWithTariff"),
         [](TDatamod &d, Workbook &b, const ReportProgress &) {
             // This load can ask a question midway, while the wait cursor is showing, so it is
             // given askOverWait.
             return LoadServicesWithTariff(d, b, askOverWait);
         }},
        {QStringLiteral("LoadServicesSection"), plain(LoadServicesSection)},
        {QStringLiteral("LoadDentalServices"), plain(LoadDentalServices)},
        {QStringLiteral("LoadMkb"), [](TDatamod &d, Workbook &b, const ReportProgress &p) { return LoadMkb(d, b, p); }},
        {QStringLiteral("LoadDrugs"),
         [](TDatamod &d, Workbook &b, const ReportProgress &p) { return LoadDrugs(d, b, p); }},
        {QStringLiteral("LoadProfessions"), plain(LoadProfessions)},
        {QStringLiteral("LoadHarmSections"), plain(LoadHarmSections)},
        {QStringLiteral("LoadHarmFactors"), plain(LoadHarmFactors)},
        {QStringLiteral("RunSqlBatch"), plain(RunSqlBatch)},
    };
    return loads;
}

bool isDocument(const QString &command)
{
    return command == QLatin1String("FillPatientBlock") || command == QLatin1String("FillPrescription");
}

} // namespace

// Sheet loads depend on the user's right to run them; the documents and the two dialogs do not. An
// unknown command gives false, and the names must match the ones runOwnFill handles.
bool TTableF1FM::ownFillEnabled(const QString &command)
{
    if (sheetLoads().count(command))
        return SheetLoadAllowed();
    return isDocument(command) || command == QLatin1String("TfmSpisDD") || command == QLatin1String("TfmStrana");
}

namespace {

// This year, or the next one in December.
QString listYear()
{
    // In December 2024 this gives 2025, and in January 2025 it gives 2025 again, so the year holds
    // steady across the turn.
    const QDate today = QDate::currentDate();
    return QString::number(today.month() == 12 ? today.year() + 1 : today.year());
}

// "Основной" in December and January, else "Уточняющий".
int listKindIndex()
{
    // The result is an index into cbVid. runDbfButton adds 1 to the index finally chosen, so 0 is
    // written as kind 1 and 1 as kind 2.
    const int month = QDate::currentDate().month();
    return month == 12 || month == 1 ? 0 : 1;
}

} // namespace

// True means the command was recognised, not that it succeeded: a failed load or a cancelled
// dialog also returns true, its message already shown. False means an unknown command or no data
// module.
bool TTableF1FM::runOwnFill(const QString &command)
{
    if (!Datamod)
        return false;
    if (const auto it = sheetLoads().find(command); it != sheetLoads().end()) {
        CommandOutcome outcome;
        {
            // The inner block ends the wait cursor before showBoxes, so the messages appear with
            // the ordinary one. The other commands in this file use the same pattern.
            platform::ui::kit::WaitCursor wait;
            outcome = it->second(*Datamod, book(), LoadProgress());
        }
        showBoxes(outcome);
        return true;
    }
    if (command == QLatin1String("FillPatientBlock")) {
        FillPatientBlock(*Datamod, book());
        return true;
    }
    if (command == QLatin1String("TfmSpisDD")) {
        TfmSpisDD dialog(*Datamod, book(), this);
        dialog.edNfile->setText(book().TextRC(50, 4));
        dialog.edYear->setText(listYear());
        dialog.cbVid->setCurrentIndex(listKindIndex());
        // A prefix test, so both DN and DN1 show the panel; runDbfButton compares the same cell
        // with exact values.
        dialog.pnDN->setVisible(book().TextRC(50, 2).trimmed().startsWith(QLatin1String("DN")));
        DialogUseMode = 4;
        dialog.exec();
        return true;
    }
    if (command == QLatin1String("TfmStrana")) {
        TfmStrana dialog(*Datamod, book(), this);
        dialog.exec();
        return true;
    }
    if (command == QLatin1String("FillPrescription")) {
        // A message comes back only when the prescription was refused; an empty result means there
        // is nothing to show. The font is passed as a callback, so it is read at the moment it is
        // needed.
        if (const auto refused =
                FillPrescription(*Datamod, book(), CurrentTableCode, [this] { return LastRecordedFont(); }))
            platform::ui::showBox(*refused);
        return true;
    }
    return false;
}

// Expects the buttons sbApteka, sbImportUs and sbDBF to exist, because wire uses them without a
// null check.
void TTableF1FM::buildFillCommands(QMenu *data)
{
    // These two are given no menu, so they are reached by their keys, F5 and F6.
    newCommand(nullptr, "acCopy", QStringLiteral("Копировать строку"), [this] { acCopyExecute(); },
               QKeySequence(Qt::Key_F5));
    newCommand(nullptr, "acDel", QStringLiteral("Удалить строку"), [this] { acDelExecute(); },
               QKeySequence(Qt::Key_F6));
    newCommand(data, "N5", QStringLiteral("Удалить заболевания"), [this] { N5Click(); });
    newCommand(data, "N6", QStringLiteral("Замена участка"), [this] { N6Click(); });
    // The write-backs change patients and diagnoses.
    action(QStringLiteral("N5"))->setEnabled(WriteBackAllowed());
    action(QStringLiteral("N6"))->setEnabled(WriteBackAllowed());
    // A button passed with built set to false is disabled and left without a handler.
    const auto wire = [this](const char *name, void (TTableF1FM::*run)(), bool built) {
        QToolButton *b = button(QString::fromLatin1(name));
        b->setEnabled(built);
        if (built)
            connect(b, &QToolButton::clicked, this, [this, run] { (this->*run)(); });
    };
    wire("sbApteka", &TTableF1FM::sbAptekaClick, true);
    wire("sbImportUs", &TTableF1FM::sbImportUsClick, true);
    wire("sbDBF", &TTableF1FM::sbDBFClick, true);
    // The right is checked again at each opening, so a change of rights after the window was built
    // is reflected in the menu.
    connect(data, &QMenu::aboutToShow, this, [this] {
        action(QStringLiteral("N5"))->setEnabled(WriteBackAllowed());
        action(QStringLiteral("N6"))->setEnabled(WriteBackAllowed());
    });
}

// The callback handed to the long loads. A maximum of zero or less means finished and hides the
// bar; 150 of 300 shows it half full. It captures this window, so it must not be kept after the
// window closes.
std::function<void(int, int)> TTableF1FM::LoadProgress()
{
    return [this](int position, int maximum) {
        if (maximum <= 0) {
            pbLoad->reset();
            pbLoad->hide();
            return;
        }
        // The maximum has to come first: QProgressBar ignores a value outside its current range,
        // so a position beyond the old maximum would be lost.
        pbLoad->setMaximum(maximum);
        pbLoad->setValue(position);
        pbLoad->show();
    };
}

void TTableF1FM::acCopyExecute()
{
    // The row copy lives outside the window, so refitting the heights, which needs the sheet view,
    // is passed in as a callback.
    CopyRequestRow(book(), [this] { Book->FitRowHeights(); });
}

void TTableF1FM::acDelExecute()
{
    if (!Datamod)
        return;
    platform::ui::kit::WaitCursor wait;
    DeleteRequestRowOrFillStages(*Datamod, book(), LoadProgress());
}

void TTableF1FM::N5Click()
{
    if (!Datamod)
        return;
    // Declared outside the block so that the result survives the wait cursor; its box is shown
    // whatever the outcome.
    WriteBack done;
    {
        platform::ui::kit::WaitCursor wait;
        done = WriteDiseaseCharacter(*Datamod, book());
    }
    platform::ui::showBox(done.box);
}

void TTableF1FM::N6Click()
{
    if (!Datamod)
        return;
    WriteBack done;
    {
        platform::ui::kit::WaitCursor wait;
        done = WriteDistricts(*Datamod, book());
    }
    platform::ui::showBox(done.box);
}

void TTableF1FM::sbAptekaClick()
{
    platform::ui::FileRequest request;
    request.caption = QStringLiteral("Открыть");
    request.directory = ProgramFolder();
    request.filter = QStringLiteral("Файлы *.DBF|*.dbf");
    request.parent = this;
    const auto path = platform::ui::messages().chooseFile(request);
    // Closing the file dialog without a choice leaves the sheet untouched and shows no message.
    if (!path)
        return;
    CommandOutcome outcome;
    {
        platform::ui::kit::WaitCursor wait;
        outcome = ApplyPharmacyFile(book(), CurrentTableCode, *path, LoadProgress());
    }
    showBoxes(outcome);
}

void TTableF1FM::sbImportUsClick()
{
    // Works for table ZAM only; in any other table the button does nothing.
    if (CurrentTableCode == QLatin1String("ZAM"))
        DescribeDrugs(book(), LoadProgress());
}
namespace {

// The quarter proposed for the XML list by today's month; none in February
// and August.
QString proposedQuarter(int month)
{
    // The text goes into edKvartal as a proposal that the user can change: June gives 3, November
    // gives 1. In the two months without a proposal the field is left empty.
    switch (month) {
    case 3: case 4: case 5: return QStringLiteral("2");
    case 6: case 7: return QStringLiteral("3");
    case 9: case 10: return QStringLiteral("4");
    case 11: case 12: case 1: return QStringLiteral("1");
    default: return {};
    }
}

QDate cellDate(const Workbook &book, int row, int col)
{
    // The sign of the type is ignored, so kTypeNumber and its negative both count as a date
    // serial. Other cells are parsed as text: 05.03.2024 gives 5 March 2024, and text that does
    // not fit gives an invalid date, which the caller must test.
    if (std::abs(book.TypeRC(row, col)) == platform::sheet::kTypeNumber)
        return platform::sheet::dateFromSerial(book.NumberRC(row, col));
    return QDate::fromString(book.TextRC(row, col).trimmed(), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

void TTableF1FM::sbDBFClick()
{
    if (!Datamod)
        return;
    Workbook &b = book();
    // Set before any dialog opens, and reset by the guard on every way out, including an
    // exception.
    DialogUseMode = 3;
    // The reference viewer would otherwise show the materials tariffs next,
    // whichever way this ends.
    const auto restoreMode = qScopeGuard([] { DialogUseMode = 0; });
    // An error from the work below ends as a message box here instead of escaping into Qt's event
    // loop, which must not be crossed by exceptions.
    try {
        runDbfButton(b);
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
}

// The button does one of three jobs. Kinds SP, DN and DN1 in cell (50, 2) write the dispensary
// list as XML; otherwise CurrentLpuCode 26 removes duplicate patients; otherwise a DBF file is
// loaded into the body. The kind is tested first, so a list table gets the list dialog under code
// 26 too.
void TTableF1FM::runDbfButton(Workbook &b)
{
    const QString kind = b.TextRC(50, 2);
    if (kind == QLatin1String("SP") || kind == QLatin1String("DN") || kind == QLatin1String("DN1")) {
        TfmSpisDD dialog(*Datamod, b, this);
        dialog.edNfile->setText(b.TextRC(50, 4));
        dialog.edYear->setText(listYear());
        const QDate listDate = cellDate(b, 50, 3);
        // A blank or unreadable cell leaves the dialog with the date it came with.
        if (listDate.isValid())
            dialog.DateSpis->setDate(listDate);
        // This panel is shown just for the XML list; runOwnFill opens the same dialog without
        // asking for it.
        dialog.pn4xml->show();
        dialog.edKvartal->setText(proposedQuarter(QDate::currentDate().month()));
        dialog.cbVid->setCurrentIndex(listKindIndex());
        // The fields are read from the dialog after it closes, so the user's corrections replace
        // the proposals. On cancel no file is written.
        if (dialog.exec() == QDialog::Accepted) {
            XmlListParams params;
            params.insurer = dialog.edSMO->text().trimmed();
            params.year = dialog.edYear->text().trimmed();
            params.quarter = dialog.edKvartal->text().trimmed();
            params.fileNumber = dialog.edNfile->text().trimmed();
            // A cleared date field is passed on as an invalid QDate, so the writer can tell that
            // no date was given.
            params.date = dialog.DateSpis->isNull() ? QDate() : dialog.DateSpis->date();
            params.kind = dialog.cbVid->currentIndex() + 1;
            showBoxes(WriteDispensaryListXml(b, params, ProgramFolder()));
        }
    } else if (CurrentLpuCode == 26) {
        RemovedPatients removed;
        {
            platform::ui::kit::WaitCursor wait;
            removed = RemoveDuplicatePatients(*Datamod, b);
        }
        // The two checks are independent: a failure brings its own message, while a negative count
        // stands for missing rights. A removal that succeeds, even with nothing to delete, shows
        // no box.
        if (removed.failure)
            platform::ui::showBox(*removed.failure);
        if (removed.deleted < 0)
            platform::ui::information(QStringLiteral("Недостаточно прав для удаления пациентов"));
    } else {
        platform::ui::FileRequest request;
        request.caption = QStringLiteral("Открыть");
        request.directory = ProgramFolder();
        request.filter = QStringLiteral("Файлы *.DBF|*.dbf");
        request.parent = this;
        if (const auto path = platform::ui::messages().chooseFile(request)) {
            CommandOutcome outcome;
            {
                platform::ui::kit::WaitCursor wait;
                // The cursor object lives in this inner block, so the load's messages come up
                // after the wait cursor is gone.
                outcome = LoadDbfIntoBody(b, *path, LoadProgress());
            }
            showBoxes(outcome);
        }
    }
}
