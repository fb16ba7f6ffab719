/*
 * Runs the period dialog: it builds its own widgets, presets last month at each opening, and sends
 * the run down one of three paths by the report kind. Kinds below 3 fill the open report table;
 * kind 12 writes the attached-population file; the others go to a writer set from outside. The two
 * file paths first check the input, then take a registry number and set RegistryFileName, which
 * packing and printing require. Run carries the rows and the total from the writer to the print,
 * until FormClose clears the rows. m_running stops a second run and keeps the dialog open while
 * one is going.
 */
#include "periodreports/TfmPeriod.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/AttachedRegistry.h"
#include "periodreports/RegistryMerge.h"
#include "periodreports/RegistryPrint.h"
#include "periodreports/RegistrySave.h"
#include "periodreports/ReportTableFills.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

namespace {

// Indexed from zero, so a QDate month needs 1 taken off: month 12 reads kMonths[11].
const char *const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

const QString kNotFound = QStringLiteral("Такой код отсутствует в справочнике");
const QString kNoRegistry = QStringLiteral("Сначала нужно создать реестр!");

// One writer for the whole process, shared by every dialog. As a static inside a function it is
// built at the first call, so it can be set even during the start-up of another library, whatever
// the order of initialisation.
TfmPeriod::ExamWriter &examWriter()
{
    static TfmPeriod::ExamWriter writer;
    return writer;
}

void errorBox(const QString &text)
{
    ui::Message m;
    m.caption = ui::kErrorCaption;
    m.text = text;
    m.icon = ui::MessageIcon::Error;
    ui::messages().show(m);
}

// Accepts ASCII digits only: "045" passes, "-5" and "4a" do not. Empty text passes too, so a
// caller that needs a value has to test for emptiness itself.
bool allDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Hands back the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    return named(new QLabel(text, parent), name);
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// Buttons in a QDialog are auto-default, so Enter in an edit box could click one of them. Turning
// this off leaves Enter to the EnterOrder steps set in build().
QPushButton *pushButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = named(new QPushButton(text, parent), name);
    b->setAutoDefault(false);
    return b;
}

// A period's ends are always given.
QDateEdit *dateBox(QWidget *parent, const char *name)
{
    kit::DateBox *d = kit::dateBox(parent, name);
    kit::keepDateSet(d);
    return d;
}

} // namespace

void TfmPeriod::SetExamRegistryWriter(ExamWriter writer)
{
    examWriter() = std::move(writer);
}

// An empty std::function converts to false, so this holds only after a callable writer was set;
// setting an empty one takes it away again.
bool TfmPeriod::HasExamRegistryWriter()
{
    return bool(examWriter());
}

TfmPeriod::TfmPeriod(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPeriod"));
    setWindowTitle(QStringLiteral("Задание периода для отчета"));
    Run.ShowBox = ui::showBox;
    // The link is looked up at each call, not here, so one registered after the dialog was made is
    // still found. With none registered the protocol is not shown.
    Run.ShowProtocol = [](const QString &caption, const QString &text) {
        if (const auto show = registry().Link(links::ShowProtocol))
            show(caption, text);
    };
    build();
}

TfmPeriod::~TfmPeriod() = default;

// Reads the global ReportKind at each call. FormClose sets it back to 0, so the opener has to set
// it before every showing, not once per dialog.
int TfmPeriod::kind() const
{
    return ReportKind;
}

void TfmPeriod::build()
{
    auto *outer = new QVBoxLayout(this);
    lbMessage = label(this, "lbMessage", {});
    QFont bold = lbMessage->font();
    bold.setBold(true);
    lbMessage->setFont(bold);
    outer->addWidget(lbMessage);

    auto *grid = new QGridLayout;
    lbStart = label(this, "lbStart", QStringLiteral("Начало периода"));
    lbFinish = label(this, "lbFinish", QStringLiteral("Конец периода"));
    DateEhStart = dateBox(this, "DateEhStart");
    DateEhFinish = dateBox(this, "DateEhFinish");
    grid->addWidget(lbStart, 0, 0);
    grid->addWidget(DateEhStart, 0, 1);
    grid->addWidget(lbFinish, 0, 2);
    grid->addWidget(DateEhFinish, 0, 3);

    lbKodLPU = label(this, "lbKodLPU", QStringLiteral("код СМО"));
    EditSMO = named(new QLineEdit(this), "EditSMO");
    LSMO = label(this, "LSMO", {});
    grid->addWidget(lbKodLPU, 1, 0);
    grid->addWidget(EditSMO, 1, 1);
    grid->addWidget(LSMO, 1, 2, 1, 2);

    cbInog = named(new QCheckBox(QStringLiteral("по иногородним "), this), "cbInog");
    cbVidRee = named(new QComboBox(this), "cbVidRee");
    cbVidRee->addItems({QStringLiteral("сироты и ДБПР"), QStringLiteral("сироты и ДНТЖС")});
    // The second entry is preselected. The index goes to RegistryPrefix as it stands, so the order
    // of the entries matters to the file's name.
    cbVidRee->setCurrentIndex(1);
    cbWeek = named(new QCheckBox(QStringLiteral("Недельный УДОГВН"), this), "cbWeek");
    grid->addWidget(cbInog, 2, 0, 1, 2);
    grid->addWidget(cbVidRee, 2, 2);
    grid->addWidget(cbWeek, 2, 3);

    laSchet = label(this, "laSchet", QStringLiteral("№ счета"));
    edSchet = named(new QLineEdit(this), "edSchet");
    lbSchet = label(this, "lbSchet", QStringLiteral("Дата счета"));
    dteSchet = named(new ui::NullableDateEdit(this), "dteSchet");
    grid->addWidget(laSchet, 3, 0);
    grid->addWidget(edSchet, 3, 1);
    grid->addWidget(lbSchet, 3, 2);
    grid->addWidget(dteSchet, 3, 3);
    outer->addLayout(grid);

    ProgrBar = named(new QProgressBar(this), "ProgrBar");
    ProgrBar->setValue(0);
    outer->addWidget(ProgrBar);

    auto *buttons = new QHBoxLayout;
    sbAdd = toolButton(this, "sbAdd", QStringLiteral("+"), QStringLiteral("Объединить реестры"));
    bnExecute = pushButton(this, "bnExecute", QStringLiteral("Выполнить"));
    bnCancel = pushButton(this, "bnCancel", QStringLiteral("Закрыть"));
    pnReady = named(new QWidget(this), "pnReady");
    auto *ready = new QHBoxLayout(pnReady);
    ready->setContentsMargins(0, 0, 0, 0);
    bnSaveDisk = pushButton(pnReady, "bnSaveDisk", QStringLiteral("Упаковать ZIP-файл"));
    bnPrint = pushButton(pnReady, "bnPrint", QStringLiteral("Печать реестра"));
    ready->addWidget(bnSaveDisk);
    ready->addWidget(bnPrint);
    buttons->addWidget(sbAdd);
    buttons->addWidget(pnReady);
    buttons->addStretch();
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    outer->addLayout(buttons);

    pnFiles = named(new QWidget(this), "pnFiles");
    auto *files = new QGridLayout(pnFiles);
    edF1 = named(new QLineEdit(pnFiles), "edF1");
    edF2 = named(new QLineEdit(pnFiles), "edF2");
    sbOpenR = toolButton(pnFiles, "sbOpenR", QStringLiteral("..."));
    sbOpen2 = toolButton(pnFiles, "sbOpen2", QStringLiteral("..."), QStringLiteral("Очистка реестра"));
    sbExec = toolButton(pnFiles, "sbExec", QStringLiteral("Объединить"), QStringLiteral("Объединить!"));
    files->addWidget(new QLabel(QStringLiteral("Файл 1"), pnFiles), 0, 0);
    files->addWidget(edF1, 0, 1);
    files->addWidget(sbOpenR, 0, 2);
    files->addWidget(new QLabel(QStringLiteral("Файл 2"), pnFiles), 1, 0);
    files->addWidget(edF2, 1, 1);
    files->addWidget(sbOpen2, 1, 2);
    files->addWidget(sbExec, 0, 3, 2, 1);
    // Hidden until sbAddClick opens it.
    pnFiles->hide();
    outer->addWidget(pnFiles);

    // The insurer: F3 and a double click pick, leaving the box looks the
    // code up; while the box holds a district none of it happens.
    m_smo = new kit::CodedField(EditSMO, LSMO);
    m_smo->Pick = [this] { EditSMODblClick(); };
    m_smo->Check = [this] { return EditSMOExit(); };
    m_smo->CheckOnEnter = false;
    // Enter leads from the insurer to the start, the finish and then the execute button. The
    // account date is outside that chain and goes straight to the button.
    auto *enter = new kit::EnterOrder(this);
    enter->step(EditSMO, DateEhStart).step(DateEhStart, DateEhFinish).step(DateEhFinish, bnExecute).step(dteSchet,
                                                                                                     bnExecute);

    connect(bnExecute, &QPushButton::clicked, this, [this] { bnExecuteClick(); });
    // The close button takes the path of reject() and done(), so it obeys the running check there
    // like the other ways of closing.
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnSaveDisk, &QPushButton::clicked, this, [this] { bnSaveDiskClick(); });
    connect(bnPrint, &QPushButton::clicked, this, [this] { bnPrintClick(); });
    connect(sbAdd, &QToolButton::clicked, this, [this] { sbAddClick(); });
    connect(sbOpenR, &QToolButton::clicked, this, [this] { sbOpenRClick(); });
    connect(sbOpen2, &QToolButton::clicked, this, [this] { sbOpen2Click(); });
    connect(sbExec, &QToolButton::clicked, this, [this] { sbExecClick(); });
    resize(520, 200);
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. Activating on those would wipe what the user has typed.
void TfmPeriod::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

// accept() and reject() both end here, so FormClose runs once for either result, before the dialog
// is hidden.
void TfmPeriod::done(int result)
{
    // A run in progress keeps the dialog open.
    if (m_running)
        return;
    FormClose();
    QDialog::done(result);
}

// ---- Activation ---------------------------------------------------------------

void TfmPeriod::FormActivate()
{
    // Everything below depends on the kind, so ReportKind must already be set when the dialog is
    // shown.
    const int k = kind();
    // Kind 12 renames these two labels further down; the captions are put back first in case the
    // dialog is shown again for another kind.
    laSchet->setText(QStringLiteral("№ счета"));
    lbSchet->setText(QStringLiteral("Дата счета"));
    edSchet->setVisible(true);
    dteSchet->setVisible(true);
    cbWeek->setVisible(k == 6);
    // A file from an earlier showing is forgotten: packing and printing ask for a new run first.
    RegistryFileName.clear();

    const QDate today = Run.Today();
    // The first day of the previous month, across the year's end too: on 15 January 2024 this
    // gives 1 December 2023.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    lbMessage->setText(QStringLiteral("Формирование отчета за ") + QString::fromUtf8(kMonths[first.month() - 1])
                       + QLatin1Char(' ') + QString::number(first.year()));
    DateEhStart->setDate(first);
    // The last day of the same month: from 1 February 2024, 29 days less 1 are added, which gives
    // 29 February.
    DateEhFinish->setDate(first.addDays(first.daysInMonth() - 1));

    EditSMO->clear();
    LSMO->clear();
    if (k > 2) {
        setWindowTitle(QStringLiteral("Задание периода для реестра"));
        cbInog->setVisible(true);
    }
    cbVidRee->setVisible(k == 4);
    edSchet->setText(QStringLiteral("1"));
    dteSchet->setValue(today);
    // Kind 12 is in this list although its account fields come back just below with other
    // captions; the out-of-town box is what stays hidden for it.
    if (k == 0 || k == 12)
        for (QWidget *w : {static_cast<QWidget *>(cbInog), static_cast<QWidget *>(edSchet),
                           static_cast<QWidget *>(dteSchet), static_cast<QWidget *>(laSchet),
                           static_cast<QWidget *>(lbSchet)})
            w->setVisible(false);
    if (k == 12) {
        laSchet->setText(QStringLiteral("Участок"));
        lbSchet->setText(QStringLiteral("Дата карты"));
        for (QWidget *w : {static_cast<QWidget *>(laSchet), static_cast<QWidget *>(lbSchet),
                           static_cast<QWidget *>(edSchet), static_cast<QWidget *>(dteSchet)})
            w->setVisible(true);
        // Drops the "1" and today's date preset above: for kind 12 these boxes hold a district and
        // a card date, and both may stay empty.
        edSchet->clear();
        dteSchet->setNull();
    }
    pnReady->setVisible(false);

    // Both data sets are made together and once; the dialog owns them and later activations reuse
    // them. Without Datamod the step is skipped and tried again at the next activation.
    if (!DispensaryLookup && Datamod) {
        DispensaryLookup = new ClientDataSet(this);
        DispensaryLookup->setObjectName(QStringLiteral("DispensaryLookup"));
        DispensaryLookup->SetConnection(&Datamod->SQLConnection1);
        DispensaryLookup->SetCommandText(QStringLiteral(
            "SELECT * FROM DISPENSARY WHERE IDP = :P_IDP AND MKB = :P_MKB ORDER BY DATE_BEGIN DESC"));
        sdsWork = new ClientDataSet(this);
        sdsWork->setObjectName(QStringLiteral("sdsWork"));
        sdsWork->SetConnection(&Datamod->SQLConnection1);
    }
}

// ---- Insurer -----------------------------------------------------------------------

void TfmPeriod::EditSMODblClick()
{
    if (lbKodLPU->text() == QStringLiteral("Участок"))
        return;
    // A cancelled pick leaves the code and the name as they were; the focus goes to the execute
    // button either way.
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("COMPANY_KOD"), this);
    if (picked) {
        EditSMO->setText(picked->code);
        LSMO->setText(picked->name);
    }
    kit::EnterOrder::moveTo(bnExecute);
}

// Returns whether the box may keep its text. An empty code is accepted here and clears the name;
// whether a run can do without an insurer is decided in bnExecuteClick.
bool TfmPeriod::EditSMOExit()
{
    if (lbKodLPU->text() == QStringLiteral("Участок"))
        return true;
    const QString code = EditSMO->text().trimmed();
    if (code.isEmpty()) {
        LSMO->clear();
        return true;
    }
    ClientDataSet *insurers = Datamod ? Datamod->cdsInsur : nullptr;
    bool found = false;
    bool isNumber = false;
    // The lookup is by number, so leading zeros don't matter: "007" looks for 7. Text that isn't a
    // number, or a missing insurer list, ends in the same "not found" message.
    const int value = code.toInt(&isNumber);
    if (insurers && isNumber) {
        // The insurer list is opened at the first lookup that needs it and is left open.
        if (!insurers->Active())
            insurers->Open();
        found = insurers->Locate(QStringLiteral("F_KOD"), value);
    }
    if (found) {
        LSMO->setText(insurers->FieldByName(QStringLiteral("F_NAME")).AsString());
        kit::EnterOrder::moveTo(DateEhStart);
        return true;
    }
    errorBox(kNotFound);
    EditSMO->setFocus();
    return false;
}

// ---- Execute -----------------------------------------------------------------------

void TfmPeriod::bnExecuteClick()
{
    // Covers a click that arrives while a run is still going, as well as a program without its
    // data module.
    if (m_running || !Datamod)
        return;
    const int k = kind();
    // The shared scratch sets are closed before any path runs, and only then is the query text of
    // sdsTemp cleared, so no run starts on rows left by another.
    for (const char *name : {"cdsTemp", "sdsTemp"})
        if (ClientDataSet *ds = Datamod->dataSet(QString::fromLatin1(name)))
            ds->Close();
    if (Datamod->sdsTemp)
        Datamod->sdsTemp->SetCommandText(QString());
    // The table fill needs no registry number or file name, so it leaves before the checks of the
    // year and the insurer.
    if (k < 3) {
        fillReportTable();
        return;
    }
    // The examination writers are their own library's work; a kind without
    // its writer runs nothing.
    if (k != 12 && !examWriter())
        return;

    RegistryFolder = RegistryOutputFolder(Datamod->BackupPathTab);
    // A period such as 1 December 2023 to 31 January 2024 is refused.
    if (DateEhStart->date().year() != DateEhFinish->date().year()) {
        ui::information(QStringLiteral("Год должен быть один и тот же!"));
        return;
    }
    const QString insurer = EditSMO->text().trimmed();
    // The insurer may be left out only for the out-of-town registry; the empty code then passes
    // the digit check below as well.
    if (insurer.isEmpty() && !cbInog->isChecked()) {
        ui::information(QStringLiteral("Не задан код СМО"));
        EditSMO->setFocus();
        return;
    }
    // The code becomes part of the file's path: digits only.
    if (!allDigits(insurer)) {
        errorBox(kNotFound);
        EditSMO->setFocus();
        return;
    }
    // An empty district passes, since allDigits accepts empty text.
    if (k == 12 && !allDigits(edSchet->text().trimmed())) {
        errorBox(QStringLiteral("Номер участка должен быть числом"));
        edSchet->setFocus();
        return;
    }

    m_running = true;
    // Clears the flag on every way out from here: an early return, the end of the run or an
    // exception from a writer.
    auto idle = qScopeGuard([this] { m_running = false; });
    // Comes after all the input checks, so refused input uses up no number. Without a number
    // nothing is named or written, and the database's error is shown.
    const periodreports::AdvancedNumber advanced = periodreports::AdvanceRegistryNumber(*Datamod, Run.Today());
    if (!advanced.number) {
        platform::ui::kit::showApplyError({false, advanced.error});
        return;
    }
    const std::optional<int> number = advanced.number;
    Run.OwnMoCode = ClinicCode4(HospitalLpuCode, CurrentLpuCode);
    const QString prefix = periodreports::RegistryPrefix(k, cbInog->isChecked(), cbVidRee->currentIndex(),
                                                         cbWeek->isChecked());
    // The finish date, not the start, goes into the name. OwnMoCode has to be set before this
    // line, because the stem is built from it.
    const QString stem = periodreports::RegistryStem(Run.OwnMoCode, insurer, DateEhFinish->date(), *number);
    RegistryFileName = periodreports::MakeRegistryName(k, prefix, stem);

    // The writer gets nothing but this dialog, so the number, the clinic code and the file name
    // are settled before the call.
    if (k != 12) {
        examWriter()(*this);
        return;
    }
    periodreports::AttachedSelection selection;
    selection.insurer = insurer;
    selection.start = DateEhStart->date();
    selection.finish = DateEhFinish->date();
    selection.district = edSchet->text().trimmed();
    // An invalid QDate stands for "no card date given".
    selection.cardDate = dteSchet->isNull() ? QDate() : dteSchet->date();
    try {
        periodreports::WriteAttachedRegistry(*Datamod, Run, selection, RegistryOutputFolder(Datamod->BackupPathTab),
                                             RegistryFileName, [this](int position, int maximum) {
                                                 // A QProgressBar whose minimum and maximum are both
                                                 // 0 turns into a busy indicator, so an empty
                                                 // selection still gets a maximum of 1.
                                                 ProgrBar->setMaximum(qMax(maximum, 1));
                                                 ProgrBar->setValue(position);
                                             });
    } catch (const std::exception &e) {
        ProgrBar->setValue(0);
        errorBox(QStringLiteral("Ошибка при формировании реестра прикрепленных\r") + QString::fromUtf8(e.what()));
    }
}

// Fills the sheet of the report table the opener passed in Table; without a view or a book there
// is nothing to fill and the click does nothing. The period and the raw text of the insurer box go
// in as they stand.
void TfmPeriod::fillReportTable()
{
    if (!Table.view || !Table.view->book())
        return;
    periodreports::TableFillInput input;
    input.code = Table.code;
    input.lastHeadRow = Table.lastHeadRow;
    input.start = DateEhStart->date();
    input.finish = DateEhFinish->date();
    input.codeBox = EditSMO->text();
    periodreports::ReportTableFill fill(*Datamod, *Table.view->book(), input);
    fill.ShowBox = ui::showBox;
    fill.Progress = [this](int position, int maximum) {
        ProgrBar->setMaximum(qMax(maximum, 1));
        ProgrBar->setValue(position);
    };
    // Lets the bar and the windows repaint during a long fill, while clicks and keys wait until it
    // is over.
    fill.Pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    // Kept outside the block because done() ignores any closing while m_running is set: the guard
    // has to clear the flag first, and only then can accept() below take effect.
    bool close = false;
    {
        // Nothing starts or closes the dialog while the fill lets messages through.
        m_running = true;
        bnExecute->setEnabled(false);
        bnCancel->setEnabled(false);
        // Runs when the block ends, also when the fill throws, so the buttons can't stay disabled.
        auto idle = qScopeGuard([this] {
            m_running = false;
            bnExecute->setEnabled(true);
            bnCancel->setEnabled(true);
        });
        close = fill.Run();
    }
    // The fill writes to the book, so the view is told to repaint even when the dialog stays open.
    Table.view->update();
    if (close)
        accept();
}

// ---- Merge -------------------------------------------------------------------------

void TfmPeriod::sbAddClick()
{
    // The second isVisible() already sees the new state: opening the panel gives a height of 260,
    // closing it brings back the 200 set in build().
    pnFiles->setVisible(!pnFiles->isVisible());
    resize(width(), pnFiles->isVisible() ? 260 : 200);
}

// A cancelled choice, or an empty path, keeps what the box holds. Its present text goes into the
// request.
void TfmPeriod::chooseMergeFile(QLineEdit *box)
{
    const std::optional<QString> chosen =
        ui::messages().chooseFile(periodreports::MergeFileRequest(this, box->text()));
    if (chosen && !chosen->isEmpty())
        box->setText(*chosen);
}

void TfmPeriod::sbOpenRClick()
{
    chooseMergeFile(edF1);
}

void TfmPeriod::sbOpen2Click()
{
    chooseMergeFile(edF2);
}

void TfmPeriod::sbExecClick()
{
    // The paths are trimmed, so blanks around a pasted name do no harm. Only the outcome NoFile
    // moves the focus, back to the first box.
    if (periodreports::MergeRegistries(edF1->text().trimmed(), edF2->text().trimmed(), ui::showBox)
        == periodreports::MergeOutcome::NoFile)
        edF1->setFocus();
}

// ---- Packing and print ---------------------------------------------------------------

void TfmPeriod::bnSaveDiskClick()
{
    // The name is empty until a run in this showing has got as far as naming its file.
    if (RegistryFileName.isEmpty()) {
        ui::information(kNoRegistry);
        return;
    }
    RegistryFolder = RegistryOutputFolder(Datamod ? Datamod->BackupPathTab : QString());
    periodreports::SaveRegistryFileAsked(this, RegistryFolder, RegistryFileName);
}

void TfmPeriod::bnPrintClick()
{
    if (RegistryFileName.isEmpty()) {
        ui::information(kNoRegistry);
        return;
    }
    periodreports::RegistryPrintHead head;
    // The heading is read from the boxes at the moment of printing, while the rows and the total
    // come from the last run; a period changed in between shows up in the heading only.
    head.start = DateEhStart->date();
    head.finish = DateEhFinish->date();
    head.lpuCode = CurrentLpuCode;
    head.lpuFullName = CurrentLpuFullName;
    // The name comes from the current row of the hospitals' set, so the set must exist, be open
    // and have a row; otherwise the field keeps its default.
    if (Datamod && Datamod->cdsOurHospitals && Datamod->cdsOurHospitals->Active()
        && !Datamod->cdsOurHospitals->IsEmpty())
        head.ownLpuName = Datamod->cdsOurHospitals->FieldByName(QStringLiteral("F_NAME")).AsString();
    head.insurerName = LSMO->text();
    // The rows stay for a second print until the next run or the close.
    periodreports::PrintRegistry(this, head, Run.PrintRows, Run.RegistryTotal, ui::showBox);
}

void TfmPeriod::FormClose()
{
    // ReportKind is global and outlives the dialog. Reset, it can't carry this kind over to a
    // later opening.
    ReportKind = 0;
    Run.PrintRows.Clear();
}

// Shared with other windows, so it takes the folder and the name as arguments and uses no dialog
// state. The source is the file in that folder; the target is the path the user chose.
void periodreports::SaveRegistryFileAsked(QWidget *parent, const QString &folder, const QString &fileName)
{
    const std::optional<QString> chosen = ui::messages().chooseFile(SaveRegistryRequest(parent, folder, fileName));
    if (!chosen || chosen->isEmpty())
        return;
    // An outcome is shown only when SaveRegistryFile returns a message; without one the window
    // stays silent.
    if (const auto told = SaveRegistryFile(QDir(folder).filePath(fileName), *chosen))
        ui::messages().show(*told);
}
