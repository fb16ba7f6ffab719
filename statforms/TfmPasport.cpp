/*
 * Gathers a period with a district or a doctor and fills the open report table's workbook through
 * PassportFill. The table code ТАЛОНЫ selects the coupon batch, which takes a doctor and prints;
 * other codes go to the passport run, which takes the district. The first showing sets the
 * defaults and the visible fields, and the execute button copies the input into a run with
 * callbacks for progress, messages and, for coupons, printing. The outcome that comes back decides
 * whether the dialog closes or which field gets the focus.
 */
#include "statforms/TfmPasport.h"

#include "core/TDatamod.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "statforms/api/StatFormLinks.h"
#include "platform/ui/kit/PeriodHead.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace statforms;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

// Shared by all dialogs of this class and empty by default. When set, printCoupon calls it instead
// of printing and passes its result on as the result of the print.
std::function<std::optional<PrintFailure>(platform::sheet::SheetView &)> TfmPasport::PrintHook;

TfmPasport::TfmPasport(const links::ReportTableContext &table, QWidget *parent)
    : kit::Window(parent), m_table(table)
{
    setObjectName(QStringLiteral("fmPasport"));
    setWindowTitle(QStringLiteral("Паспорт участка"));
    auto *layout = new QVBoxLayout(this);
    // The period and the doctor (his panel shown for the lists that ask for
    // him); the district under them.
    kit::PeriodHeadParts parts;
    parts.doctorPanel = "pnVrach";
    parts.doctorCaptionName = "lbVrach";
    parts.doctorCode = "edKodDoctor";
    parts.doctorName = "laDoctorFamily";
    Head = new kit::PeriodHead(this, parts);
    DateEhStart = Head->Start;
    DateEhFinish = Head->Finish;
    pnVrach = Head->DoctorPanel;
    edKodDoctor = Head->DoctorCode;
    laDoctorFamily = Head->DoctorName;
    laDoctorFamily->setText(QStringLiteral("Фамилия "));
    pnVrach->hide();
    layout->addWidget(Head);
    auto *grid = new QGridLayout;
    grid->addWidget(kit::label(this, "lbUch", QStringLiteral("Участок")), 0, 0);
    edUch = kit::lineEdit(this, "edUch");
    grid->addWidget(edUch, 1, 0);
    cxViz = new QCheckBox(QStringLiteral("Выбрать обратившихся"), this);
    cxViz->setObjectName(QStringLiteral("cxViz"));
    grid->addWidget(cxViz, 1, 1);
    layout->addLayout(grid);
    cbPodt = new QCheckBox(QStringLiteral("с подтверждением"), this);
    cbPodt->setObjectName(QStringLiteral("cbPodt"));
    // FormActivate shows this box for ТАЛОНЫ but does not hide it for other codes, so it must
    // start hidden.
    cbPodt->hide();
    layout->addWidget(cbPodt);

    ProgrBar = new QProgressBar(this);
    ProgrBar->setObjectName(QStringLiteral("ProgrBar"));
    ProgrBar->setValue(0);
    layout->addWidget(ProgrBar);
    auto *buttons = new QHBoxLayout;
    bnExecute = kit::button(this, "bnExecute", QStringLiteral("Выполнить"));
    bnCancel = kit::button(this, "bnCancel", QStringLiteral("Закрыть"));
    buttons->addStretch();
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    layout->addLayout(buttons);
    connect(bnExecute, &QPushButton::clicked, this, [this] { bnExecuteClick(); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *district = new kit::CodedField(edUch);
    district->Pick = [this] { pickDistrict(); };
    district->Check = [this] { return CheckDistrict(); };
    // Leaving the field does not check the code; a wrong one can still come back from the run as
    // BadDistrict, which returns the focus here.
    district->CheckOnLeave = false;
    district->Next = [this] { return bnExecute; };
    auto *doctorCode = new kit::CodedField(edKodDoctor, laDoctorFamily);
    doctorCode->PickOnF3 = false;
    doctorCode->Pick = [this] { pickDoctor(); };
    doctorCode->Check = [this] { return CheckDoctor(); };
    doctorCode->Next = [this] { return bnExecute; };
}

// The defaults are set on the first showing only, so showing the dialog again keeps the user's
// period and ticks.
void TfmPasport::Showing()
{
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

// The period starts as the whole previous month: any day in March gives 1 February to the last day
// of February.
void TfmPasport::FormActivate(const QDate &today)
{
    const Period period = PreviousMonth(today);
    DateEhStart->setDate(period.start);
    DateEhFinish->setDate(period.finish);
    if (m_table.code == QStringLiteral("ТАЛОНЫ")) {
        setWindowTitle(QStringLiteral("Печать пачки талонов"));
        cxViz->hide();
        pnVrach->show();
        cbPodt->show();
        cbPodt->setChecked(true);
    } else {
        cxViz->show();
        cxViz->setChecked(true);
        pnVrach->hide();
    }
}

void TfmPasport::pickDistrict()
{
    if (const auto picked = registry().Pick(QStringLiteral("DISTRICT_KOD"), this))
        edUch->setText(picked->code);
}

// A blank district passes, unlike a blank doctor code in CheckDoctor; a filled one must be known
// to DistrictByCode.
bool TfmPasport::CheckDistrict()
{
    if (edUch->text().trimmed().isEmpty() || !Datamod || !m_table.view)
        return true;
    if (PassportFill(*Datamod, *m_table.view->book()).DistrictByCode(edUch->text()))
        return true;
    ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
    return false;
}

void TfmPasport::pickDoctor()
{
    if (!Datamod)
        return;
    platform::db::ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
    if (!doctors->Active())
        doctors->Open();
    const auto picked = registry().Pick(QStringLiteral("DOCTOR"), this);
    // Locate both confirms that the picked key exists in cdsDoctor and makes it the current
    // record. The code and the display name are read after it, since GetDoctorDisplayName is
    // passed no doctor to look up.
    if (!picked || !doctors->Locate(QStringLiteral("F_ID"), picked->key))
        return;
    edKodDoctor->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
    QString name;
    ReferenceRoutines(*Datamod).GetDoctorDisplayName(name);
    laDoctorFamily->setText(name);
    DoctorId = int(picked->key);
}

// Turns the typed code into the doctor's key in two steps: DoctorIdByCode finds the F_ID for the
// code, then Locate moves cdsDoctor to that record so that the display name can be read. If either
// step fails, the code counts as unknown.
bool TfmPasport::CheckDoctor()
{
    if (!Datamod || !m_table.view)
        return true;
    if (edKodDoctor->text().trimmed().isEmpty()) {
        ui::error(QStringLiteral("Не задан код врача!"));
        return false;
    }
    // The code is looked up as a whole number: any other text finds nothing.
    const auto id = PassportFill(*Datamod, *m_table.view->book()).DoctorIdByCode(edKodDoctor->text());
    platform::db::ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
    if (!id || !doctors->Locate(QStringLiteral("F_ID"), *id)) {
        ui::error(QStringLiteral("Код доктора отсутствует в справочнике"));
        return false;
    }
    QString name;
    ReferenceRoutines(*Datamod).GetDoctorDisplayName(name);
    laDoctorFamily->setText(name);
    DoctorId = *id;
    return true;
}

// Prints the workbook as it stands at the call. An empty result means success; a filled one
// carries a class name and a message back to the coupon run.
std::optional<PrintFailure> TfmPasport::printCoupon()
{
    if (PrintHook)
        return PrintHook(*m_table.view);
    // The false keeps the print dialog away, which would otherwise interrupt the batch at each
    // coupon.
    if (m_table.view->FilePrint(false))
        return std::nullopt;
    return PrintFailure{QStringLiteral("EPrinter"), platform::sheet::SheetView::PrinterInstalled()
                                                       ? QStringLiteral("Печать не выполнена")
                                                       : QStringLiteral("Принтер не установлен")};
}

void TfmPasport::bnExecuteClick()
{
    if (!Datamod || !m_table.view)
        return;
    const auto progress = [this](int position, int maximum) {
        // When the run ends with 0, 0 the maximum becomes 1 and the value 0, which is an empty
        // bar; a maximum of 0 would make QProgressBar show a busy indicator.
        ProgrBar->setMaximum(std::max(1, maximum));
        ProgrBar->setValue(maximum > 0 ? position : 0);
    };
    PassportFill fill(*Datamod, *m_table.view->book());
    FillOutcome outcome = FillOutcome::Done;
    try {
        if (m_table.code == QStringLiteral("ТАЛОНЫ")) {
            CouponRun run;
            run.lastHeadRow = m_table.lastHeadRow;
            run.start = DateEhStart->date();
            run.finish = DateEhFinish->date();
            run.doctorCode = edKodDoctor->text();
            run.confirmEach = cbPodt->isChecked();
            run.print = [this] { return printCoupon(); };
            run.processEvents = [] { QCoreApplication::processEvents(); };
            run.progress = progress;
            run.tell = ui::showBox;
            outcome = fill.RunCoupons(run);
        } else {
            PassportRun run;
            run.code = m_table.code;
            run.lastHeadRow = m_table.lastHeadRow;
            run.start = DateEhStart->date();
            run.finish = DateEhFinish->date();
            run.district = edUch->text();
            run.visitedOnly = cxViz->isChecked();
            run.progress = progress;
            run.tell = ui::showBox;
            outcome = fill.Run(run);
        }
    } catch (const std::exception &e) {
        // A faulty template query stops the run where it is.
        ProgrBar->setValue(0);
        ui::error(QString::fromUtf8(e.what()));
        return;
    }
    // Messages are the run's task, through tell, so only the focus is set here. Done closes the
    // dialog and the other outcomes leave it open; a new FillOutcome value needs its own case, or
    // the dialog stays open without moving the focus.
    switch (outcome) {
    case FillOutcome::Done:
        accept();
        return;
    case FillOutcome::BadDistrict:
        edUch->setFocus();
        return;
    case FillOutcome::NoDoctor:
    case FillOutcome::UnknownDoctor:
        edKodDoctor->setFocus();
        return;
    case FillOutcome::BadPeriod:
    case FillOutcome::Stopped:
        return;
    }
}
