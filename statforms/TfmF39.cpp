/*
 * Collects the input for the visit registers and starts their build in the workbook of the open
 * report table. The table's code decides the mode: codes beginning with 39/У need a period and
 * doctors, the others show the department panel. The first showing fills in the defaults, a
 * selection object made on the first pick keeps the chosen doctors, and the execute button checks
 * the input, copies it into a run structure and hands it to VisitRegister. Refused input or an
 * exception leaves the dialog open for another try.
 */
#include "statforms/TfmF39.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/PeriodHead.h"
#include "statforms/PassportFills.h"
#include "statforms/VisitRegisterForms.h"
#include "references/api/ReferenceLinks.h"
#include "statforms/api/StatFormLinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace statforms;
namespace kit = platform::ui::kit;
namespace ui = platform::ui;

// Does not own the dialog it points at: the link that opens the window sets it before exec and
// resets it to null afterwards.
TfmF39 *fmF39 = nullptr;

namespace {
// Also a marker, not only a display text: bnExecuteClick compares the doctors field with it to
// refuse form 039 without doctors.
const QString kNone = QStringLiteral("Не выбран");
const QString kList = QStringLiteral("Список");
}

TfmF39::TfmF39(QWidget *parent, const links::ReportTableContext &table)
    : kit::Window(parent), m_table(table)
{
    setObjectName(QStringLiteral("fmF39"));
    setWindowTitle(QStringLiteral("Ведомость учета посещений"));
    auto *layout = new QVBoxLayout(this);
    lbMessage = kit::label(this, "lbMessage", QStringLiteral("Формирование ведомости за "));
    layout->addWidget(lbMessage);
    // The period and the doctors, chosen in the doctors' list.
    kit::PeriodHeadParts parts;
    parts.doctorCode = "EditDoctors";
    parts.doctorCaption = QStringLiteral("Врач (врачи)");
    Head = new kit::PeriodHead(this, parts);
    DateEhStart = Head->Start;
    DateEhFinish = Head->Finish;
    EditDoctors = Head->DoctorCode;
    // Typing is off because a typed surname would not change the selection in m_doctors, which is
    // what the build uses.
    EditDoctors->setReadOnly(true);
    EditDoctors->setText(kNone);
    bbDoctorSelect = new QToolButton(Head->DoctorPanel);
    bbDoctorSelect->setObjectName(QStringLiteral("bbDoctorSelect"));
    bbDoctorSelect->setText(QStringLiteral("..."));
    Head->DoctorRow->addWidget(bbDoctorSelect);
    layout->addWidget(Head);
    const auto check = [this](const char *name, const QString &text) {
        auto *box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    cxZero = check("cxZero", QStringLiteral("Показывать \"пустые\" строки"));
    cxKab = check("cxKab", QStringLiteral("Кабинет платных услуг"));
    cbSMPers = check("cbSMPers", QStringLiteral("Ср.мед.перс."));
    cxSpec = check("cxSpec", QStringLiteral("Специальность"));
    for (QCheckBox *box : {cxZero, cxKab, cbSMPers, cxSpec})
        layout->addWidget(box);

    pnOtd = new QFrame(this);
    pnOtd->setObjectName(QStringLiteral("pnOtd"));
    auto *department = new QGridLayout(pnOtd);
    department->addWidget(kit::label(pnOtd, "lbOtdel", QStringLiteral("Отделение")), 0, 0);
    edOtdel = kit::lineEdit(pnOtd, "edOtdel");
    department->addWidget(edOtdel, 0, 1);
    laOtdelName = kit::label(pnOtd, "laOtdelName", QStringLiteral("Название отделения"));
    department->addWidget(laOtdelName, 0, 2);
    department->addWidget(kit::label(pnOtd, "lbHelpKind", QStringLiteral("Вид помощи")), 1, 0);
    cbHelpKind = new QComboBox(pnOtd);
    cbHelpKind->setObjectName(QStringLiteral("cbHelpKind"));
    // An item's position is passed to HelpKindCode when form 007 is built, so reordering or
    // inserting items changes the code the run gets.
    cbHelpKind->addItems({QStringLiteral("Стационар"), QStringLiteral("Дн.стационар"),
                          QStringLiteral("Стац.на дому "), QStringLiteral("Дн.стац. при поликл.")});
    department->addWidget(cbHelpKind, 1, 1, 1, 2);
    layout->addWidget(pnOtd);

    ProgBar = new QProgressBar(this);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setValue(0);
    layout->addWidget(ProgBar);
    auto *buttons = new QHBoxLayout;
    bnExecute = kit::button(this, "bnExecute", QStringLiteral("Выполнить"));
    bnCancel = kit::button(this, "bnCancel", QStringLiteral("Отмена"));
    kit::markWindowCancel(bnCancel);
    buttons->addStretch();
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    layout->addLayout(buttons);
    connect(bnExecute, &QPushButton::clicked, this, [this] { bnExecuteClick(); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbDoctorSelect, &QToolButton::clicked, this, [this] { bbDoctorSelectClick(); });
    kit::onDoubleClick(EditDoctors, [this] { bbDoctorSelectClick(); return true; });
    kit::onKey(EditDoctors, Qt::Key_F3, [this] { bbDoctorSelectClick(); return true; });
    // A blank field is turned back into kNone, because bnExecuteClick compares with kNone exactly
    // and would let a blank text through.
    kit::onFocusOut(EditDoctors, [this] {
        if (EditDoctors->text().trimmed().isEmpty())
            EditDoctors->setText(kNone);
    });

    auto *coded = new kit::CodedField(edOtdel, laOtdelName);
    coded->PickOnF3 = false;
    coded->Pick = [this] { pickDepartment(); };
    coded->Check = [this] { return CheckDepartment(); };
    coded->CheckOnEnter = false;
}

TfmF39::~TfmF39() = default;

// A prefix test, so both 39/У and 39/У+ count as form 039, while 007У and 007П do not;
// bnExecuteClick tells those two apart by exact comparison.
bool TfmF39::is039() const
{
    return m_table.code.startsWith(QStringLiteral("39/У"));
}

// Runs FormActivate once per dialog object: a later showing must not put the default period back
// over what the user has entered.
void TfmF39::Showing()
{
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

// Sets the starting values for the mode. Form 039 gets the previous calendar month and no
// department panel; the other forms start with today at both ends of the period. The reception
// department is read here once and kept for the form-007 run.
void TfmF39::FormActivate(const QDate &today)
{
    if (Datamod && m_table.view)
        m_reception = VisitRegister(*Datamod, *m_table.view->book()).ReceptionDepartment();
    if (is039()) {
        pnOtd->hide();
        const Period period = PreviousMonth(today);
        DateEhStart->setDate(period.start);
        DateEhFinish->setDate(period.finish);
        // The year comes from the period, not from today: in January the period is December, and
        // the caption must show the year before.
        lbMessage->setText(QStringLiteral("Формирование ведомости за ") + MonthName(period.start.month())
                           + QLatin1Char(' ') + QString::number(period.start.year()));
        EditDoctors->setText(kNone);
        bnExecute->setFocus();
    } else {
        pnOtd->show();
        lbMessage->setText(QStringLiteral("Задайте период"));
        cbHelpKind->setCurrentIndex(0);
        DateEhStart->setDate(today);
        DateEhFinish->setDate(today);
    }
}

// Marked rows win over the select-all state: 3 marks give 3 even in a list of 40 records, while
// select-all without marks gives 40. The result can be 1 with no bookmark at all, when a fully
// selected list holds one record, so callers test the bookmarks before taking the first.
int TfmF39::SelectionCount() const
{
    if (!m_doctors)
        return 0;
    const int marks = int(m_doctors->Bookmarks().size());
    if (marks > 0)
        return marks;
    if (m_doctors->AllRowsSelected() && Datamod)
        return Datamod->dataSet(QStringLiteral("cdsDoctor"))->RecordCount();
    return 0;
}

void TfmF39::bbDoctorSelectClick()
{
    if (!Datamod)
        return;
    platform::db::ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
    if (!doctors->Active())
        doctors->Open();
    // Created on the first click and then kept, so that a later click opens the same selection and
    // bnExecuteClick can still read it. The link may be unset or yield nothing; then the field is
    // left alone.
    if (!m_doctors) {
        const auto make = registry().Link(links::DoctorsMultiPicker);
        if (make)
            m_doctors = make(this);
        if (!m_doctors)
            return;
    }
    m_doctors->Show();
    const int count = SelectionCount();
    if (count == 1) {
        const auto marks = m_doctors->Bookmarks();
        // The surname below is read from the dataset's current record, so the dataset has to be
        // moved onto the marked row first.
        if (!marks.isEmpty() && doctors->BookmarkValid(marks.first()))
            doctors->GotoBookmark(marks.first());
        EditDoctors->setText(doctors->FieldByName(QStringLiteral("F_LAST_NAME")).AsString());
    } else if (count > 1) {
        EditDoctors->setText(kList);
    }
    bbDoctorSelect->setFocus();
}

void TfmF39::pickDepartment()
{
    if (!Datamod)
        return;
    platform::db::ClientDataSet *departments = Datamod->dataSet(QStringLiteral("cdsOtdel"));
    if (!departments->Active())
        departments->Open();
    if (const auto picked = registry().Pick(QStringLiteral("STAC_OTDEL"), this)) {
        edOtdel->setText(picked->code);
        laOtdelName->setText(picked->name);
    }
}

// True means the field's content is acceptable. A blank code passes as no department chosen, and
// without a data module or view the check passes because nothing can be looked up. An unknown code
// clears the name and shows an error.
bool TfmF39::CheckDepartment()
{
    if (edOtdel->text().trimmed().isEmpty()) {
        laOtdelName->clear();
        return true;
    }
    if (!Datamod || !m_table.view)
        return true;
    if (const auto found = VisitRegister(*Datamod, *m_table.view->book()).DepartmentByCode(edOtdel->text())) {
        laOtdelName->setText(found->second);
        return true;
    }
    laOtdelName->clear();
    ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
    return false;
}

void TfmF39::bnExecuteClick()
{
    if (!Datamod || !m_table.view)
        return;
    // Equal dates pass and give a one-day period, which is how form 007 starts.
    if (DateEhStart->date() > DateEhFinish->date()) {
        ui::information(QStringLiteral("Дата начала больше, чем дата конца"));
        DateEhStart->setFocus();
        return;
    }
    VisitRegister forms(*Datamod, *m_table.view->book());
    const auto progress = [this](int position, int maximum) {
        // The maximum goes first, since QProgressBar ignores a value above its current maximum:
        // step 150 of 200 would be lost while the maximum is still 100. It is kept at 1 or more
        // because a range of 0 to 0 turns the bar into a busy indicator.
        ProgBar->setMaximum(std::max(1, maximum));
        ProgBar->setValue(position);
        QCoreApplication::processEvents();
    };
    try {
        if (is039()) {
            if (EditDoctors->text() == kNone) {
                ui::information(QStringLiteral("Не задан врач (список врачей)"));
                EditDoctors->setFocus();
                return;
            }
            const int count = SelectionCount();
            F39Run run;
            run.lastHeadRow = m_table.lastHeadRow;
            run.start = DateEhStart->date();
            run.finish = DateEhFinish->date();
            run.paidOnly = cxKab->isChecked();
            run.showEmpty = cxZero->isChecked();
            run.nurses = cbSMPers->isChecked();
            run.speciality = cxSpec->isChecked();
            run.progress = progress;
            if (count == 1) {
                if (m_table.code.trimmed() == QStringLiteral("39/У+")) {
                    ui::information(QStringLiteral("Эта форма для одного врача"));
                    EditDoctors->setFocus();
                    return;
                }
                // Nothing set in run names the doctor, so cdsDoctor is placed on the marked record
                // before the build. m_doctors cannot be null here, because SelectionCount gives 0
                // without it.
                platform::db::ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
                const auto marks = m_doctors->Bookmarks();
                if (!marks.isEmpty() && doctors->BookmarkValid(marks.first()))
                    doctors->GotoBookmark(marks.first());
                // A false result only brings a message; control still reaches accept and the
                // dialog closes.
                if (!forms.BuildOneDoctor(run))
                    ui::information(kNoVisits);
            } else if (count > 1) {
                // The bookmark list is empty when the rows were chosen by select-all, so empty
                // here means all doctors, not none.
                if (!forms.BuildSeveralDoctors(run, m_doctors->Bookmarks()))
                    ui::information(kNoVisits);
            } else {
                return;
            }
        } else if (m_table.code == QStringLiteral("007У") || m_table.code == QStringLiteral("007П")) {
            // With a blank department field the lookup is skipped and department and
            // departmentName keep the defaults of F007Run.
            F007Run run;
            // The typed code enters the query only as a department found in the book.
            if (!edOtdel->text().trimmed().isEmpty()) {
                const auto found = forms.DepartmentByCode(edOtdel->text());
                if (!found) {
                    ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
                    edOtdel->setFocus();
                    return;
                }
                run.department = found->first;
                run.departmentName = found->second;
            }
            run.lastHeadRow = m_table.lastHeadRow;
            run.start = DateEhStart->date();
            run.finish = DateEhFinish->date();
            run.helpKind = HelpKindCode(cbHelpKind->currentIndex());
            run.receptionDepartment = m_reception;
            run.progress = progress;
            if (m_table.code == QStringLiteral("007У"))
                forms.Build007U(run);
            else
                forms.Build007P(run);
        } else {
            return;
        }
    } catch (const std::exception &e) {
        ProgBar->setValue(0);
        ui::error(QString::fromUtf8(e.what()));
        return;
    }
    ProgBar->setValue(0);
    accept();
}
