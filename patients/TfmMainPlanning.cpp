// The dispanserisation planning panel under the patient card: the current
// patient's plan marks, the previous year's examination and the age in the
// plan year, and the procedures that mark the whole list; the card's
// military code and dispensary group boxes; the menu's dispensary groups
// and contingent by birth years.
#include "patients/TfmMain.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/PlanningRoutines.h"
#include "patients/StatusPanelBar.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

// Null while there is no data module. Code that reads fields tests the result with hasRow first.
ClientDataSet *patientList() { return Datamod ? Datamod->cdsPatient : nullptr; }

// A dataset in any state but Browse counts as having a row even when IsEmpty is true, so a first
// patient being typed into an empty list can still be edited here.
bool hasRow(ClientDataSet *p) { return p && p->Active() && !(p->State() == DataSetState::Browse && p->IsEmpty()); }

} // namespace

// Creates the boxes, buttons and their handlers and leaves the panel hidden. It must run before
// BindPlanningPanel, which binds the boxes made here, and after the menu actions exist, because an
// action not found by name is passed over silently.
void TfmMain::BuildPlanningPanel()
{
    // Returns a plain QWidget pointer, so callers cast it back. The static_cast holds because each
    // call passes a widget just created with that very type.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    // The card's military privilege code and dispensary group, beside the
    // attachment clinics.
    if (auto *attachment = pnlPatientInfo->findChild<QGroupBox *>(QStringLiteral("gbAttachment"))) {
        auto *grid = qobject_cast<QGridLayout *>(attachment->layout());
        edDBMilitaryKod = static_cast<QLineEdit *>(named(new QLineEdit(attachment), "edDBMilitaryKod"));
        edDBMilitaryKod->setMaximumWidth(70);
        DBEdit1 = static_cast<QLineEdit *>(named(new QLineEdit(attachment), "DBEdit1"));
        DBEdit1->setMaxLength(1);
        DBEdit1->setMaximumWidth(30);
        // Both columns are numbers: the boxes take digits only.
        for (QLineEdit *e : {edDBMilitaryKod, DBEdit1})
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
        auto *row = new QHBoxLayout;
        row->addWidget(edDBMilitaryKod);
        row->addWidget(new QLabel(QStringLiteral("Гр.УДД"), attachment));
        row->addWidget(DBEdit1);
        row->addStretch(1);
        // Taken before anything is added, so it is the first free row and the rows already in the
        // group keep their places.
        const int r = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral("Льгота ВС"), attachment), r, 0);
        grid->addLayout(row, r, 1);
    }

    pnlWorkConditions = named(new QGroupBox(QStringLiteral(" План ДД "), pnlPatientInfo), "pnlWorkConditions");
    auto *grid = new QGridLayout(pnlWorkConditions);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    const auto line = [&](const char *name, int width, bool readOnly = false) {
        auto *e = static_cast<QLineEdit *>(named(new QLineEdit(pnlWorkConditions), name));
        e->setMaximumWidth(width);
        e->setReadOnly(readOnly);
        return e;
    };
    // The code travels as item data beside the text: codeInto writes it to the row and showCode
    // finds the item by it. The position in the box is never stored.
    const auto combo = [&](const char *name, const QList<std::pair<QString, int>> &items) {
        auto *c = static_cast<QComboBox *>(named(new QComboBox(pnlWorkConditions), name));
        for (const auto &[text, code] : items)
            c->addItem(text, code);
        // Qt selects the first item added to an empty box. Without this reset a row with no code
        // would look as if it had the first one.
        c->setCurrentIndex(-1);
        return c;
    };
    const auto date = [&](const char *name, bool readOnly = false) {
        auto *d = static_cast<NullableDateEdit *>(named(new NullableDateEdit(pnlWorkConditions), name));
        d->setMaximumWidth(110);
        d->setReadOnly(readOnly);
        return d;
    };
    const auto label = [&](const QString &text) { return new QLabel(text, pnlWorkConditions); };

    edYearP = line("edYearP", 50);
    edKVp = line("edKVp", 30);
    QList<std::pair<QString, int>> months;
    for (int m = 1; m <= 12; ++m)
        months.append({QString::number(m), m});
    cbPrizDD = combo("cbPrizDD", months);
    cbTipDD = combo("cbTipDD", {{QStringLiteral("ДОГВН"), 3}, {QStringLiteral("Профосмотр"), 4}});
    // Zero is a real code here, so an empty column has to be told apart from 0. showCode does that
    // with IsNull.
    cbPrVk = combo("cbPrVk", {{QStringLiteral("ПМО"), 0}, {QStringLiteral("ДОГВН"), 2}});
    cbPrichina = combo("cbPrichina", {{QStringLiteral("Отказ"), 1}, {QStringLiteral("Недопуск"), 2},
                                      {QStringLiteral("Смена МО"), 3}});
    dteDDn = date("dteDDn");
    dteDDk = date("dteDDk");
    edRezult = line("edRezult", 60, true);
    edKal = line("edKal", 50);
    edMam = line("edMam", 50);
    dtePDDn = date("dtePDDn", true);
    dtePDDk = date("dtePDDk", true);
    edTypeDD = line("edTypeDD", 90, true);
    lbVozr = static_cast<QLabel *>(named(label(QString()), "lbVozr"));
    // What the layout keeps hidden.
    auto *laPrichina = label(QStringLiteral("Причина"));
    auto *laKal = label(QStringLiteral("Кал"));
    auto *laMam = label(QStringLiteral("Маммография"));
    for (QWidget *w : std::initializer_list<QWidget *>{cbPrichina, laPrichina, edKal, laKal, edMam, laMam})
        w->setVisible(false);

    // The row counter for the whole grid. The last cell placed in a row passes r++, which hands
    // over the old value and then moves on: cbPrVk lands in row 0 and leaves r at 1, and after
    // edMam r is 4, the row of the procedures box.
    int r = 0;
    // Takes two columns, the caption and then the widget. Rows that open with a heading in column
    // 0 therefore start their pairs at 1, 3 and 5 instead of 0, 2 and 4.
    const auto pair = [&](int row, int column, const QString &caption, QWidget *w) {
        grid->addWidget(label(caption), row, column);
        grid->addWidget(w, row, column + 1);
    };
    pair(r, 0, QStringLiteral("Год"), edYearP);
    pair(r, 2, QStringLiteral("Кв.план"), edKVp);
    pair(r, 4, QStringLiteral("Месяц"), cbPrizDD);
    pair(r, 6, QStringLiteral("Тип ДД"), cbTipDD);
    pair(r++, 8, QStringLiteral("Схема"), cbPrVk);
    grid->addWidget(label(QStringLiteral("Прошел")), r, 0);
    pair(r, 1, QStringLiteral("Дата нач."), dteDDn);
    pair(r, 3, QStringLiteral("Дата кон."), dteDDk);
    pair(r, 5, QStringLiteral("Результат"), edRezult);
    grid->addWidget(laPrichina, r, 7);
    grid->addWidget(cbPrichina, r++, 8);
    grid->addWidget(label(QStringLiteral("Предыдущий осмотр")), r, 0);
    pair(r, 1, QStringLiteral("Дата нач."), dtePDDn);
    pair(r, 3, QStringLiteral("Дата кон."), dtePDDk);
    pair(r, 5, QStringLiteral("Тип ДД"), edTypeDD);
    grid->addWidget(label(QStringLiteral("Возраст:")), r, 7);
    grid->addWidget(lbVozr, r++, 8);
    grid->addWidget(laKal, r, 0);
    grid->addWidget(edKal, r, 1);
    grid->addWidget(laMam, r, 2);
    grid->addWidget(edMam, r++, 3);

    auto *procedures = new QGroupBox(QStringLiteral("Процедуры"), pnlWorkConditions);
    procedures->setObjectName(QStringLiteral("gbProcedures"));
    auto *buttons = new QHBoxLayout(procedures);
    // A button created with shown false is still laid out and connected, so making it visible is
    // enough to bring its procedure back.
    const auto button = [&](const char *name, const QString &caption, void (TfmMain::*handler)(), bool shown) {
        auto *b = static_cast<QPushButton *>(named(new QPushButton(caption, procedures), name));
        b->setVisible(shown);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    btDOGVN = button("btDOGVN", QStringLiteral("Контингент ДОГВН и ПМО"), &TfmMain::btDOGVNClick, true);
    btTekDD = button("btTekDD", QStringLiteral("Текущее выполнение"), &TfmMain::btTekDDClick, true);
    btDOGVNv = button("btDOGVNv", QStringLiteral("ДОГВН ветераны"), &TfmMain::btDOGVNvClick, false);
    bt2kal = button("bt2kal", QStringLiteral("Список на кал"), &TfmMain::bt2kalClick, false);
    bt2mam = button("bt2mam", QStringLiteral("Список на маммографию"), &TfmMain::bt2mamClick, false);
    buttons->addStretch(1);
    // Spans columns 0 to 9, the full width, since the widget of the pair at column 8 sits in
    // column 9.
    grid->addWidget(procedures, r, 0, 1, 10);
    grid->setColumnStretch(9, 1);
    // The panel starts hidden; acVisitMIExecute switches it on and off.
    pnlWorkConditions->setVisible(false);

    // Under the card, before the save buttons.
    if (auto *column = qobject_cast<QVBoxLayout *>(pnlPatientInfo->layout()))
        column->insertWidget(std::max(0, column->count() - 2), pnlWorkConditions);

    // The coded choices write their code into the row.
    const auto codeInto = [this](QComboBox *c, const char *column) {
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // showing a row in ShowPlanningMarks does not write back into it. The column is captured
        // as a pointer, which is good for the form's whole life because string literals are
        // passed.
        connect(c, &QComboBox::activated, this, [this, c, column] {
            ClientDataSet *p = patientList();
            if (!hasRow(p) || c->currentIndex() < 0)
                return;
            // Must come before SetValue, the same order as in previousDateExit: the row is taken
            // into editing first, then changed.
            EditPatientRow();
            p->FieldByName(QString::fromLatin1(column)).SetValue(c->currentData());
        });
    };
    codeInto(cbTipDD, "IS_PREG");
    codeInto(cbPrVk, "IS_MI");
    codeInto(cbPrichina, "HEAVY_METALS");
    // These two boxes are read-only and get their dates from ShowPlanningMarks, yet leaving one
    // copies its date into the row.
    kit::onFocusOut(dtePDDn, [this] { dtePDDnExit(); });
    kit::onFocusOut(dtePDDk, [this] { dtePDDkExit(); });

    // The military code and the group: Esc leaves a viewed card, Enter
    // goes to the save button; leaving them runs the card's exit checks.
    for (QLineEdit *e : {edDBMilitaryKod, DBEdit1}) {
        // Return and the keypad's Enter are separate key codes in Qt, so both are registered.
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)})
            kit::onKey(e, key, [this, key] { return edDBMilitaryKodKeyDown(key); });
        LeaveCheck(e, [this, e] { return ExitReferencesFields(e); });
    }

    // Connects a menu action to a method of the form. The catch turns a failure into a message
    // box, because an exception must not escape a slot into Qt's event loop.
    const auto own = [this](const char *name, void (TfmMain::*handler)()) {
        if (QAction *a = actionNamed(QString::fromLatin1(name))) {
            connect(a, &QAction::triggered, this, [this, handler] {
                try {
                    (this->*handler)();
                } catch (const std::exception &e) {
                    platform::ui::error(kit::messageText(e));
                }
            });
            MarkOwnCommand(a);
        }
    };
    own("acVisitMI", &TfmMain::acVisitMIExecute);
    own("miGrUdd", &TfmMain::miGrUddClick);
    own("miDogvn", &TfmMain::miDogvnClick);
    if (QAction *a = actionNamed(QStringLiteral("acVisitMI")))
        a->setToolTip(QStringLiteral("План проведения ДД"));
}

// Binds the boxes whose text or date is the column's value. cbTipDD, cbPrVk and cbPrichina are
// left out because codeInto and showCode carry their codes, and the previous examination's boxes
// because they are filled from a separate read.
void TfmMain::BindPlanningPanel()
{
    ClientDataSet *ds = patientList();
    using platform::ui::FieldBinding;
    // The column names do not tell what the boxes hold: the plan year is in WORK_CONDITION6, for
    // example. Go by these pairs when looking for a value.
    const std::pair<QLineEdit *, const char *> edits[] = {
        {edYearP, "WORK_CONDITION6"}, {edKVp, "WORK_CONDITION5"}, {edRezult, "WORK_CONDITION3"},
        {edKal, "USER_MD"},           {edMam, "ID_LIC"},          {edDBMilitaryKod, "MILITARY_KOD"},
        {DBEdit1, "IS_RKV"}};
    for (const auto &[edit, column] : edits)
        FieldBinding::bind(edit, ds, QString::fromLatin1(column));
    // The month needs no codeInto call, since its text and its code are the same number and the
    // binding does the writing.
    FieldBinding::bind(cbPrizDD, ds, QStringLiteral("WORK_CONDITION4"));
    FieldBinding::bind(dteDDn, ds, QStringLiteral("DATE_MD"));
    FieldBinding::bind(dteDDk, ds, QStringLiteral("DATE_PREG"));
}

// isHidden tells whether the panel itself was switched off. isVisible would also turn false
// whenever a parent is not on screen.
bool TfmMain::PlanningPanelShown() const { return pnlWorkConditions && !pnlWorkConditions->isHidden(); }

void TfmMain::acVisitMIExecute() { pnlWorkConditions->setVisible(pnlWorkConditions->isHidden()); }

void TfmMain::UpdatePlanningCommands(bool ready)
{
    // The caller's readiness is not enough: the user must also have the right to edit patients.
    const bool allowed = ready && CurrentUser.PAT_EDIT;
    for (const char *name : {"miGrUdd", "miDogvn"})
        if (QAction *a = actionNamed(QString::fromLatin1(name)))
            a->setEnabled(allowed);
    // The menu actions above are updated even before the panel has been built.
    if (!pnlWorkConditions)
        return;
    // Disabling the group disables the buttons inside it, so they need no handling one by one.
    if (auto *procedures = pnlWorkConditions->findChild<QGroupBox *>(QStringLiteral("gbProcedures")))
        procedures->setEnabled(allowed);
}

// ---- The current patient's part of ShowPatientRefNames ---------------------------

void TfmMain::ShowPlanningMarks()
{
    // With no row the method leaves early, and the boxes keep what they showed.
    ClientDataSet *p = patientList();
    if (!hasRow(p))
        return;
    // An empty column clears the choice, and so does a code the box does not list, as findData
    // then returns -1. In cbPrVk code 2 selects index 1, while code 1 would show nothing and stay
    // unchanged in the row.
    const auto showCode = [p](QComboBox *c, const char *column) {
        const platform::db::Field &f = p->FieldByName(QString::fromLatin1(column));
        c->setCurrentIndex(f.IsNull() ? -1 : c->findData(f.AsInteger()));
    };
    showCode(cbTipDD, "IS_PREG");
    showCode(cbPrVk, "IS_MI");
    showCode(cbPrichina, "HEAVY_METALS");

    // The previous examination, only while the card is viewed: a new or
    // edited card shows none, so its save takes no one else's dates.
    dtePDDn->setValue(QVariant());
    dtePDDk->setValue(QVariant());
    edTypeDD->clear();
    if (PatientCardState == CardViewing) {
        // Counted from today's date, not from the year typed in edYearP, which affects the age
        // alone.
        const int planYear = PlanningRoutines::PlanYear(QDate::currentDate());
        const int idp = p->FieldByName(QStringLiteral("IDP")).AsInteger();
        if (const auto exam = PlanningRoutines(*Datamod).ReadPreviousExam(idp, planYear)) {
            // Either date may be missing on its own; an empty value is then set instead of an
            // invalid date.
            dtePDDn->setValue(exam->begin.isValid() ? QVariant(exam->begin) : QVariant());
            dtePDDk->setValue(exam->end.isValid() ? QVariant(exam->end) : QVariant());
            edTypeDD->setText(exam->kind);
        }
    }
    ShowPlanYearAge();
}

// Works from the text in edYearP, not from the field. An empty year or birthday clears the label,
// while a year that is not a number leaves the last age standing.
void TfmMain::ShowPlanYearAge()
{
    ClientDataSet *p = patientList();
    const QString year = edYearP->text().trimmed();
    if (year.isEmpty()) {
        lbVozr->clear();
        return;
    }
    bool ok = false;
    const int planYear = year.toInt(&ok);
    if (!ok || !hasRow(p))
        return;
    const QDate birthday = p->FieldByName(QStringLiteral("BIRTHDAY")).AsDate();
    if (!birthday.isValid()) {
        lbVozr->clear();
        return;
    }
    // The age reached within the plan year, whatever the month: someone born on 31.12.1980 counts
    // as 44 for the whole of 2024.
    const int age = planYear - birthday.year();
    lbVozr->setText(QString::number(age));
    // The palette is copied and one role changed, so the label's other colours stay.
    QPalette pal = lbVozr->palette();
    pal.setColor(QPalette::WindowText, PlanningRoutines::IsCheckupAge(age) ? QColor(Qt::darkGreen) : QColor(Qt::red));
    lbVozr->setPalette(pal);
}

// An empty box leaves its column as it was, so a stored date is not wiped. Unlike previousDateExit
// this does not call EditPatientRow; that is left to the caller.
void TfmMain::SavePlanningDates(ClientDataSet &p)
{
    const std::pair<NullableDateEdit *, const char *> dates[] = {{dtePDDn, "WORK_CONDITION1"},
                                                                 {dtePDDk, "WORK_CONDITION2"}};
    for (const auto &[box, column] : dates)
        if (!box->isNull())
            p.FieldByName(QString::fromLatin1(column)).SetAsString(box->date().toString(QStringLiteral("dd.MM.yyyy")));
}

// A free function cannot call the form's EditPatientRow itself, so the callers pass it in as edit.
static void previousDateExit(NullableDateEdit *box, const char *column, const std::function<void()> &edit)
{
    ClientDataSet *p = patientList();
    if (box->isNull() || !hasRow(p))
        return;
    // The column is compared and written as text, so the format must match SavePlanningDates: 5
    // March 2024 is "05.03.2024". Another format would make equal dates look changed and start an
    // edit.
    const QString text = box->date().toString(QStringLiteral("dd.MM.yyyy"));
    platform::db::Field &f = p->FieldByName(QString::fromLatin1(column));
    // Leaving the box changes nothing when the row holds that date already.
    if (f.AsString() == text)
        return;
    edit();
    f.SetAsString(text);
}

void TfmMain::dtePDDnExit() { previousDateExit(dtePDDn, "WORK_CONDITION1", [this] { EditPatientRow(); }); }
void TfmMain::dtePDDkExit() { previousDateExit(dtePDDk, "WORK_CONDITION2", [this] { EditPatientRow(); }); }

// Returns true for Esc and Enter even when the form is being edited or the save button is disabled
// and nothing happens.
bool TfmMain::edDBMilitaryKodKeyDown(int key)
{
    if (key == Qt::Key_Escape) {
        if (PatientCardState == CardViewing && acExit && acExit->isEnabled())
            acExit->trigger();
        return true;
    }
    if (kit::isEnterKey(key)) {
        if (bSavePatient->isEnabled())
            bSavePatient->setFocus();
        return true;
    }
    return false;
}

// ---- The procedures ---------------------------------------------------------------

void TfmMain::RunListMarking(int marking)
{
    // Runs over the list only while the card is viewed and the dataset is browsing, so a card
    // being entered or edited is left alone.
    ClientDataSet *p = patientList();
    if (!hasRow(p) || PatientCardState != CardViewing || p->State() != DataSetState::Browse)
        return;
    const auto result = PlanningRoutines(*Datamod).MarkPatientList(
        static_cast<PlanningRoutines::Marking>(marking), PlanningRoutines::PlanYear(QDate::currentDate()), this);
    if (!result.ok)
        platform::ui::error(result.error);
    // Done after a failure too, and before the success message, so the card is already redrawn
    // when that box opens.
    ShowPatientRefNames();
    if (result.ok)
        platform::ui::information(result.message);
}

void TfmMain::btDOGVNClick() { RunListMarking(int(PlanningRoutines::Marking::Contingent)); }
void TfmMain::btDOGVNvClick() { RunListMarking(int(PlanningRoutines::Marking::Veterans)); }
void TfmMain::bt2kalClick() { RunListMarking(int(PlanningRoutines::Marking::StoolTest)); }
void TfmMain::bt2mamClick() { RunListMarking(int(PlanningRoutines::Marking::Mammography)); }

void TfmMain::btTekDDClick()
{
    if (!Datamod)
        return;
    // The bar over the status bar, as wide as it.
    prbForUpdate->setGeometry(stbCurrentHospital->x(), prbForUpdate->y(), stbCurrentHospital->width(),
                              prbForUpdate->height());
    // Takes the calendar year, unlike RunListMarking, which asks PlanYear.
    const PlanningRoutines::ExaminationsApplied written =
        PlanningRoutines(*Datamod).ApplyCurrentExaminations(QDate::currentDate().year(), nullptr, this);
    if (!written)
        platform::ui::error(written.error);
    // The list is reloaded whether or not the write succeeded, and the progress bar is hidden
    // before the closing message.
    acRefreshPatientsExecute();
    HideProgress();
    // No "done" after a failed write's box.
    if (written)
        platform::ui::information(written.message);
}

void TfmMain::miDogvnClick()
{
    if (!Datamod)
        return;
    const auto answer = platform::ui::askYesNo(
        QStringLiteral("Пометить контингент ДОГВН текущего года? \rПри ответе \"Нет\" будет помечен контингент "
                       "будущего года."),
        platform::ui::kConfirmCaption, platform::ui::MessageButton::No);
    // Yes gives the current year and any other answer the next: in 2025, Yes marks 2025 and No
    // marks 2026.
    const int year = QDate::currentDate().year() + (answer == platform::ui::MessageButton::Yes ? 0 : 1);
    if (const platform::db::ApplyResult marked = PlanningRoutines(*Datamod).MarkContingentByBirthYears(year);
        !marked) {
        // A failure returns here, so the list is not reloaded and no success message follows.
        platform::ui::error(marked.error);
        return;
    }
    acRefreshPatientsExecute();
    platform::ui::information(QStringLiteral("Успешное завершение процедуры"));
}

void TfmMain::miGrUddClick()
{
    if (!Datamod)
        return;
    // Created on first use and then kept by the form, so the connection is set once.
    if (!SharedQuery) {
        SharedQuery = std::make_unique<ClientDataSet>();
        SharedQuery->SetConnection(&Datamod->SQLConnection1);
    }
    // The result is declared in the if, which keeps it in scope in the else branch, where its
    // error text is read.
    if (const platform::db::ApplyResult set = PlanningRoutines(*Datamod).SetDispensaryGroups(*SharedQuery); set)
        platform::ui::information(QStringLiteral("Установка групп УДОГВН завершена"));
    else
        platform::ui::error(set.error);
}
