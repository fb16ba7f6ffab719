/*
 * Lists a patient's preferential prescriptions in a grid and edits one of them in the panel below
 * it. Mode steers the window: while viewing, the AfterScroll hook copies the current row into the
 * panel, and adding or editing detaches the hook so that cursor moves cannot overwrite what was
 * typed. A save checks the entries against the reference books, writes them into the shared data
 * set and passes the change to ReceptRoutines, keeping the panel as typed when a step fails. The
 * data set belongs to the data module, so closing has to take back the hook and the filter set
 * here.
 */
#include "outpatient/TReceptsFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/RightBoxes.h"
#include "outpatient/ReceptRules.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/GridWindow.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "references/api/ReferenceLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// Stands in the number field until the save. acSaveExecute compares the trimmed field with this
// text to decide whether to draw a number, and numberFieldChanged lets it pass although it is no
// number.
const QString kAuto = QStringLiteral("Автоматически");

// The write's box shown (a missing right, a failure); whether it was written.
bool applied(const outpatient::ReceptRoutines::Applied &result)
{
    if (result.box)
        platform::ui::showBox(*result.box);
    return result.written;
}

// Opens the book on first use, so callers need not care whether it is open already. The result is
// null when the data module gives no such set, and the callers here test for that.
ClientDataSet *book(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

// The name of a code in a book, empty when absent.
QString lookUp(TDatamod &dm, const char *bookName, const char *key, const QVariant &code, const char *name)
{
    ClientDataSet *ds = book(dm, bookName);
    if (!ds || code.toString().trimmed().isEmpty())
        return {};
    const QVariant v = ds->Lookup(QString::fromLatin1(key), code, QString::fromLatin1(name));
    return v.isNull() ? QString() : v.toString();
}

// Looks the key field up by itself, so any non-null answer means that the row exists. A blank code
// counts as unknown without a search.
bool known(TDatamod &dm, const char *bookName, const char *key, const QVariant &code)
{
    ClientDataSet *ds = book(dm, bookName);
    return ds && !code.toString().trimmed().isEmpty() && !ds->Lookup(QString::fromLatin1(key), code, QString::fromLatin1(key)).isNull();
}

// Surrounding blanks are ignored, but the rest must be one whole number that fits 64 bits: " 12 "
// gives 12, while "", "1.5" and "12a" give nothing.
std::optional<qint64> whole(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Text that is not a whole number becomes null as well, not only blank text.
QVariant nullIfBlank(const QString &text)
{
    const auto v = whole(text);
    return v ? QVariant(*v) : QVariant();
}

void error(const QString &text)
{
    ui::messages().show(ui::Message{ui::kErrorCaption, text, ui::MessageIcon::Error});
}

// True means "do not go on". No is the preselected button, and any answer other than Yes counts as
// No.
bool askNo(const QString &text)
{
    return ui::messages().show(ui::Message{ui::kConfirmCaption, text, ui::MessageIcon::Question,
                                           ui::MessageButton::Yes | ui::MessageButton::No, ui::MessageButton::No})
           != ui::MessageButton::Yes;
}

} // namespace

// buildKeys attaches handlers to the controls that buildWindow creates, so the two calls must keep
// this order.
TReceptsFM::TReceptsFM(TDatamod &dm, QWidget *parent) : Window(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ReceptsFM"));
    setWindowTitle(QStringLiteral("Льготные рецепты"));
    buildWindow();
    buildKeys();
    Watch(&Recepts());
}

// The hook set by setViewing captures this window while the data set lives on in the data module.
// Left in place, the next scroll would call into a destroyed object.
TReceptsFM::~TReceptsFM()
{
    Recepts().AfterScroll = nullptr;
}

// Expects the data module to hold cdsRecepts, as the pointer is dereferenced without a test. The
// set is shared, so the index, filter and hook set through this reference act on its other readers
// too.
ClientDataSet &TReceptsFM::Recepts() const
{
    return *m_dm.dataSet(QStringLiteral("cdsRecepts"));
}

void TReceptsFM::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    // Creates the action and registers it with both the window and the toolbar. An empty key
    // string leaves it without a shortcut.
    const auto action = [&](QAction *&a, const char *name, const QString &text, const QString &keys) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            a->setShortcut(QKeySequence(keys));
        addAction(a);
        bar->addAction(a);
    };
    action(acAdd, "acAdd", QStringLiteral("Добавить"), QStringLiteral("Ctrl+A"));
    action(acRename, "acRename", QStringLiteral("Изменить"), QStringLiteral("Ctrl+E"));
    action(acDel, "acDel", QStringLiteral("Удалить"), QStringLiteral("Ctrl+D"));
    action(acPrint, "acPrint", QStringLiteral("Печать"), QStringLiteral("Ctrl+P"));
    action(acPrint2, "acPrint2", QStringLiteral("Печать"), QStringLiteral("Alt+P"));
    action(acSetView, "acSetView", QStringLiteral("Все"), {});
    acSetView->setToolTip(QStringLiteral("Все или за 3 месяца"));
    acSetView->setCheckable(true);
    action(acExit, "acExit", QStringLiteral("Выход"), QStringLiteral("Ctrl+X"));
    // Unlike the others, this action is put neither on the toolbar nor on the window: bSave
    // triggers it. Triggering a disabled action does nothing, so the state set in UpdateActions
    // also guards the save.
    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    connect(acAdd, &QAction::triggered, this, &TReceptsFM::acAddExecute);
    connect(acRename, &QAction::triggered, this, &TReceptsFM::acRenameExecute);
    connect(acDel, &QAction::triggered, this, &TReceptsFM::acDelExecute);
    connect(acPrint, &QAction::triggered, this, &TReceptsFM::acPrintExecute);
    connect(acPrint2, &QAction::triggered, this, &TReceptsFM::acPrint2Execute);
    connect(acSetView, &QAction::triggered, this, &TReceptsFM::acSetViewExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::close);
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });

    dbgRecepts = kit::dataGrid(this, "dbgRecepts", &Recepts(),
                               {{QStringLiteral("RECEPT_DATE"), QStringLiteral("Дата выдачи"), 80},
                                {QStringLiteral("RECEPT_SERIA"), QStringLiteral("Серия"), 60},
                                {QStringLiteral("RECEPT_NUMBER"), QStringLiteral("Номер"), 70},
                                {QStringLiteral("DRUG_KOD"), QStringLiteral("Код лекарства"), 90},
                                {QStringLiteral("KODVR"), QStringLiteral("Код врача"), 70},
                                {QStringLiteral("KODLG"), QStringLiteral("Код льготы"), 70},
                                {QStringLiteral("MKB_KOD"), QStringLiteral("Код МКБ"), 70}});
    layout->addWidget(dbgRecepts, 1);

    pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    auto *g = new QGridLayout(pnlInput);
    int row = 0, col = 0;
    // Lays out three caption and field pairs per row, in columns 0, 2 and 4, and wraps when col
    // reaches 6. The twelve calls below fill rows 0 to 3 and leave row at 4, so the check boxes
    // land in row 5 and the buttons in row 6.
    const auto place = [&](const QString &caption, QWidget *w) {
        g->addWidget(new QLabel(caption, pnlInput), row, col);
        g->addWidget(w, row, col + 1);
        col += 2;
        if (col >= 6) {
            col = 0;
            ++row;
        }
    };
    ledSeria = kit::lineEdit(pnlInput, "ledSeria", 6);
    ledNumber = kit::lineEdit(pnlInput, "ledNumber", 13);
    ledDrugKod = kit::lineEdit(pnlInput, "ledDrugKod");
    dteReceptDate = new ui::NullableDateEdit(pnlInput);
    dteReceptDate->setObjectName(QStringLiteral("dteReceptDate"));
    ledKodvr = kit::lineEdit(pnlInput, "ledKodvr", 5);
    ledKodlg = kit::lineEdit(pnlInput, "ledKodlg");
    medKodMKB = kit::lineEdit(pnlInput, "medKodMKB");
    cbSrok = new QComboBox(pnlInput);
    cbSrok->setObjectName(QStringLiteral("cbSrok"));
    // The position in this list is what gets stored in SROK: 0 for 15 days, 1 for 30, 2 for 90.
    // ledKodlgExit also selects position 2 by number, so reordering the items would change the
    // meaning of saved rows.
    cbSrok->addItems({QStringLiteral("15 дней"), QStringLiteral("30 дней"), QStringLiteral("90 дней")});
    ledQuant = kit::lineEdit(pnlInput, "ledQuant", 3);
    cbProtokol = new QCheckBox(QStringLiteral("Наличие протокола ВК"), pnlInput);
    cbProtokol->setObjectName(QStringLiteral("cbProtokol"));
    ledSigna = kit::lineEdit(pnlInput, "ledSigna", 70);
    dteDateSave = new ui::NullableDateEdit(pnlInput);
    dteDateSave->setObjectName(QStringLiteral("dteDateSave"));
    cbKomiss = new QCheckBox(QStringLiteral("По решению комиссии"), pnlInput);
    cbKomiss->setObjectName(QStringLiteral("cbKomiss"));
    ledProc = kit::lineEdit(pnlInput, "ledProc", 3);
    place(QStringLiteral("Серия"), ledSeria);
    place(QStringLiteral("Номер"), ledNumber);
    place(QStringLiteral("Код лекарства"), ledDrugKod);
    place(QStringLiteral("Дата выдачи"), dteReceptDate);
    place(QStringLiteral("Код врача по льготам"), ledKodvr);
    place(QStringLiteral("Код льготы"), ledKodlg);
    place(QStringLiteral("Код МКБ"), medKodMKB);
    place(QStringLiteral("Срок действия"), cbSrok);
    place(QStringLiteral("Количество"), ledQuant);
    place(QStringLiteral("% льготы"), ledProc);
    place(QStringLiteral("Дата сохранения"), dteDateSave);
    place(QStringLiteral("Сигнатура"), ledSigna);
    g->addWidget(cbProtokol, row + 1, 0, 1, 3);
    g->addWidget(cbKomiss, row + 1, 3, 1, 3);
    bSave = kit::button(pnlInput, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(pnlInput, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    lbMissing = new QLabel(pnlInput);
    lbMissing->setObjectName(QStringLiteral("lbMissing"));
    lbMissing->setWordWrap(true);
    g->addWidget(lbMissing, row + 2, 0, 1, 4);
    g->addWidget(bSave, row + 2, 4);
    g->addWidget(bCancel, row + 2, 5);
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, this, &TReceptsFM::bCancelClick);
    layout->addWidget(pnlInput);

    // textChanged fires for text set by the program as well, so the Save button and its hint
    // follow a panel filled from a row or by a picker.
    for (QLineEdit *e : {ledSeria, ledNumber, ledDrugKod, ledKodvr, ledKodlg, ledQuant, ledProc})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // textEdited fires only for the user's own typing. Loading a row or the automatic number
    // marker therefore never raises the "not a number" box.
    for (QLineEdit *e : {ledDrugKod, ledKodvr, ledKodlg, ledQuant, ledNumber})
        connect(e, &QLineEdit::textEdited, this, [this, e] { numberFieldChanged(e); });
    resize(720, 560);
}

void TReceptsFM::buildKeys()
{
    const auto to = [](QWidget *w) { return [w] { w->setFocus(); return true; }; };
    kit::onEnter(ledSeria, to(ledNumber));
    kit::onEnter(ledNumber, to(ledDrugKod));
    kit::onEnter(ledDrugKod, to(dteReceptDate));
    kit::onEnter(dteReceptDate, to(ledKodvr));
    kit::onEnter(ledKodvr, [this] { return ledKodvrEnter(); });
    kit::onEnter(ledKodlg, [this] { return ledKodlgEnter(); });
    kit::onEnter(cbSrok, to(ledQuant));
    // A disabled check box cannot take the focus, so Enter then goes straight to the signature.
    // The cast gives both branches of the conditional a common type.
    kit::onEnter(ledQuant, [this] {
        (cbProtokol->isEnabled() ? cbProtokol : static_cast<QWidget *>(ledSigna))->setFocus();
        return true;
    });
    kit::onEnter(cbProtokol, to(ledSigna));
    kit::onEnter(ledSigna, to(dteDateSave));
    kit::onEnter(dteDateSave, [this] {
        // Save is disabled while a required field is empty, and in that case Enter leaves the
        // focus on the date.
        if (bSave->isEnabled())
            bSave->setFocus();
        return true;
    });
    kit::onEnter(cbKomiss, to(ledSigna));
    kit::clearOnDelete(cbSrok);
    const auto f3 = [](QWidget *w, std::function<void()> pick) {
        kit::onKey(w, Qt::Key_F3, [pick] { pick(); return true; });
    };
    f3(ledDrugKod, [this] { PickDrug(); });
    f3(ledKodvr, [this] { PickDoctor(); });
    f3(ledKodlg, [this] { PickLgota(); });
    // F3 opens the whole list of categories, while F4 and a double click open the HAS_LG picker.
    kit::onKey(ledKodlg, Qt::Key_F4, [this] { PickHasLg(); return true; });
    kit::onDoubleClick(ledDrugKod, [this] { PickDrug(); return true; });
    kit::onDoubleClick(ledKodvr, [this] { PickDoctor(); return true; });
    kit::onDoubleClick(ledKodlg, [this] { PickHasLg(); return true; });
    // The field tests run as focus moves to another control of the window,
    // not when a box or another window takes it.
    const auto leaveCheck = [this](QWidget *w, bool (TReceptsFM::*test)()) {
        // A failing test shows a box and moves the focus back, which can itself count as leaving a
        // field. m_checking stops the tests from starting one another, and acSaveExecute sets it
        // too so that its own focus moves do not run them. The test's result is not used here,
        // since the test has already told the user.
        kit::onFieldLeft(w, [this, test] {
            if (Mode == Viewing || m_checking)
                return;
            QScopedValueRollback<bool> checking(m_checking, true);
            (this->*test)();
        });
    };
    leaveCheck(ledDrugKod, &TReceptsFM::ledDrugKodExit);
    leaveCheck(ledKodlg, &TReceptsFM::ledKodlgExit);
    leaveCheck(dteReceptDate, &TReceptsFM::dteReceptDateExit);
    // Esc closes a viewed window and drops an entry.
    kit::onKey(this, Qt::Key_Escape, [this] {
        if (Mode == Viewing)
            close();
        else
            bCancelClick();
        return true;
    });
    kit::caretToStartOnFocus(dteReceptDate);
    // Enter checks the code; leaving only names it in the hint.
    auto *mkb = new kit::IcdField(medKodMKB);
    mkb->Pick = [this] { PickMkb(); };
    mkb->Check = [this] { return medKodMKBKnown(); };
    mkb->CheckOnLeave = false;
    mkb->Next = [this] { return cbSrok; };
    // The hint is replaced only when the code is found. An unknown code raises no box here and
    // leaves the earlier hint standing.
    kit::onFocusOut(medKodMKB, [this] {
        const QString name = lookUp(m_dm, "cdsIndices", "KOD_ALT", outpatient::StoredMkbCode(medKodMKB->text()),
                                    "DISPLAY_NAME");
        if (!name.isEmpty())
            medKodMKB->setToolTip(name);
    });
}

void TReceptsFM::Activated()
{
    // The window can become active many times, for instance after another window closes. Running
    // FormActivate again would reset the mode and wipe a half-typed prescription, so it runs only
    // once.
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

void TReceptsFM::FormActivate()
{
    PrescriptionPrintPending = false;
    EditedNumber = 0;
    // Called only to open the books before the first look-up; the returned pointers are not
    // needed.
    for (const char *name : {"cdsIndices", "cdsLgota", "cdsDrugs", "cdsDoctor"})
        book(m_dm, name);
    ClientDataSet &r = Recepts();
    // The data set outlives the window, so the index may remain from an earlier opening and must
    // not be added twice.
    if (!r.IndexNames().contains(QStringLiteral("DR_IND")))
        r.AddIndex(QStringLiteral("DR_IND"), QStringLiteral("RECEPT_DATE"));
    r.SetIndexName(QStringLiteral("DR_IND"));
    r.SetFilter(outpatient::ThreeMonthFilter(Today));
    r.SetFiltered(true);
    // A checked button means the three-month filter is on. setChecked does not emit triggered, so
    // acSetViewExecute does not run and switch the filter off again.
    acSetView->setChecked(true);
    Mode = Viewing;
    // A user with the edit right starts directly in a new entry, others on the first row in
    // viewing mode. ShowRecept is called outright so that the panel is filled even if First() does
    // not move the cursor.
    if (CurrentUser.RECEPTS_LG_EDIT) {
        acAddExecute();
    } else {
        setViewing();
        r.First();
        ShowRecept();
    }
    UpdateActions();
}

// Takes the data set's own filter flag as the truth, flips it and sets the button to match, so the
// two cannot drift apart. The filter text is built anew each time it is switched on, because it
// depends on Today.
void TReceptsFM::acSetViewExecute()
{
    ClientDataSet &r = Recepts();
    const bool on = !r.Filtered();
    if (on)
        r.SetFilter(outpatient::ThreeMonthFilter(Today));
    r.SetFiltered(on);
    acSetView->setChecked(on);
    // During an entry the panel holds the user's text, so it is refilled only while viewing.
    if (Mode == Viewing)
        ShowRecept();
    UpdateActions();
}

// Derives the enabled state of the actions and buttons from three facts: the edit right, the mode
// and whether there is a row. It has to be called after a change to any of them, and it is also
// wired to the fields that decide whether a save is possible.
void TReceptsFM::UpdateActions()
{
    if (!acAdd)
        return;
    const bool right = CurrentUser.RECEPTS_LG_EDIT;
    const bool viewing = Mode == Viewing;
    const bool rows = Recepts().Active() && !Recepts().IsEmpty();
    acAdd->setEnabled(right && viewing);
    acDel->setEnabled(right && rows && viewing);
    acRename->setEnabled(acDel->isEnabled());
    acPrint->setEnabled(rows && viewing);
    acPrint2->setEnabled(acPrint->isEnabled());
    const auto filled = [](QLineEdit *e) { return !e->text().trimmed().isEmpty(); };
    // The fields a save needs, named while one of them is empty.
    QStringList missing;
    // Only these four fields hold back the Save button, and the automatic marker counts as a
    // filled number. Drug, quantity, percentage and ICD-10 code are tested in acSaveExecute, each
    // with its own message.
    for (const auto &[edit, caption] : {std::pair{ledSeria, "Серия"}, std::pair{ledNumber, "Номер"},
                                        std::pair{ledKodvr, "Код врача по льготам"}, std::pair{ledKodlg, "Код льготы"}})
        if (!filled(edit))
            missing << QString::fromUtf8(caption);
    acSave->setEnabled(right && !viewing && missing.isEmpty());
    bSave->setEnabled(acSave->isEnabled());
    const QString hint = right && !viewing && !missing.isEmpty()
        ? QStringLiteral("Для сохранения заполните: ") + missing.join(QStringLiteral(", "))
        : QString();
    lbMissing->setText(hint);
    bSave->setToolTip(hint);
    bCancel->setEnabled(!viewing);
    // The grid is locked during an entry so that the user cannot leave the row being edited. Code
    // that wants to focus the grid tests isEnabled() first for this reason.
    dbgRecepts->setEnabled(viewing);
}

// Line and date fields turn read-only, so they can still be focused and copied from. The combo box
// and check boxes are disabled instead. Read-only does not stop the key handlers, which is why the
// pickers test Mode themselves.
void TReceptsFM::setPanelEditable(bool on)
{
    for (QLineEdit *e : {ledSeria, ledNumber, ledDrugKod, ledKodvr, ledKodlg, medKodMKB, ledQuant, ledSigna, ledProc})
        e->setReadOnly(!on);
    dteReceptDate->setReadOnly(!on);
    dteDateSave->setReadOnly(!on);
    cbSrok->setEnabled(on);
    cbProtokol->setEnabled(on);
    cbKomiss->setEnabled(on);
}

// Attaches the scroll hook that acAddExecute and acRenameExecute remove. It does not fill the
// panel itself: the caller either shows the row or, after a saved edit, leaves the values just
// written.
void TReceptsFM::setViewing()
{
    Mode = Viewing;
    setPanelEditable(false);
    Recepts().AfterScroll = [this](ClientDataSet &) { ShowRecept(); };
    UpdateActions();
}

// Serves the Add action, the opening of the window and the step after each saved new prescription.
// It only prepares the panel; the data set gets its new row in acSaveExecute, so an abandoned
// entry leaves nothing behind there.
void TReceptsFM::acAddExecute()
{
    if (!routines::CheckRight({&TUserInfo::RECEPTS_LG_EDIT}))
        return;
    // The hook must go before the panel is filled, or a later cursor move would replace the new
    // entry with a stored row.
    Recepts().AfterScroll = nullptr;
    Mode = Adding;
    setPanelEditable(true);
    ledSeria->clear();
    // The real number is drawn at the save, so cancelling an entry uses none up.
    ledNumber->setText(kAuto);
    ledDrugKod->clear();
    ledDrugKod->setToolTip({});
    ledQuant->setText(QStringLiteral("1"));
    ledSigna->clear();
    medKodMKB->clear();
    medKodMKB->setToolTip({});
    cbSrok->setCurrentIndex(-1);
    ledProc->setText(QStringLiteral("100"));
    cbProtokol->setChecked(false);
    cbKomiss->setChecked(false);
    dteDateSave->setValue(Today);

    ClientDataSet *visit = m_dm.cdsVisit;
    // The visit's date is taken only from a row at rest. While that row is being edited or
    // inserted, today's date is used instead.
    const bool visitRow = visit && visit->Active() && !visit->IsEmpty()
                          && visit->State() == platform::db::DataSetState::Browse;
    dteReceptDate->setValue(visitRow ? visit->FieldByName(QStringLiteral("F_DATE_VISIT")).Value() : QVariant(Today));
    ledKodvr->clear();
    ledKodvr->setToolTip({});
    // Mode 1 uses today's date and leaves the doctor empty. In other modes a valid date shown in
    // the visit editor wins over the visit row, and that wins over today; text that does not parse
    // as dd.MM.yyyy keeps the earlier choice.
    if (RegistryMode == 1) {
        dteReceptDate->setValue(Today);
    } else if (const auto editor = registry().Link(links::VisitEditorText)) {
        const QDate visitDate
            = QDate::fromString(editor(QStringLiteral("dteDBVisitDate"), false), QStringLiteral("dd.MM.yyyy"));
        if (visitDate.isValid())
            dteReceptDate->setValue(visitDate);
        if (const QString doctor = editor(QStringLiteral("edKodDoctor"), false).trimmed(); !doctor.isEmpty()) {
            if (ClientDataSet *doctors = book(m_dm, "cdsDoctor")) {
                // The visit editor shows the doctor's F_KOD, but a prescription stores F_KODLG, so
                // the code is translated through the book. The answer is a list in the order of
                // the requested fields: item 0 is the code, item 1 the last name.
                const QVariant found = doctors->Lookup(QStringLiteral("F_KOD"), doctor.toInt(),
                                                       QStringLiteral("F_KODLG;F_LAST_NAME"));
                if (!found.isNull()) {
                    ledKodvr->setText(found.toList().value(0).toString());
                    ledKodvr->setToolTip(found.toList().value(1).toString());
                }
            }
        }
    }
    // The diagnosis comes from the current disease row, passed through StoredMkbCode so that it
    // matches the KOD_ALT key used by the look-ups and the save.
    if (RegistryMode != 1) {
        ClientDataSet *diseases = m_dm.cdsDiseases;
        if (diseases && diseases->Active() && !diseases->IsEmpty()) {
            const QString code = outpatient::StoredMkbCode(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
            medKodMKB->setText(code);
            medKodMKB->setToolTip(lookUp(m_dm, "cdsIndices", "KOD_ALT", code, "DISPLAY_NAME"));
        }
    }
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    const QString privilege = p.Has() ? p.FieldByName(QStringLiteral("PRIVILEGE_KOD")).AsString() : QString();
    ledKodlg->setText(privilege);
    ledKodlg->setToolTip(lookUp(m_dm, "cdsLgota", "F_KOD", privilege, "F_NAME"));
    ClientDataSet *own = m_dm.cdsOurHospitals;
    const QString series = own && own->Active() && !own->IsEmpty()
                               ? own->FieldByName(QStringLiteral("F_SER_R")).AsString().trimmed()
                               : QString();
    UpdateActions();
    // With the series known and the number automatic, the first field left to type is the drug
    // code, so the cursor starts there.
    if (!series.isEmpty()) {
        ledSeria->setText(series);
        ledDrugKod->setFocus();
    } else {
        ledSeria->setFocus();
    }
    UpdateActions();
}

// Copies the current row into the panel, both for viewing and at the start of an edit. There must
// be a current row. Reference names go into the tool tips only, while the fields keep the codes.
void TReceptsFM::fillPanelFromRow()
{
    ClientDataSet &r = Recepts();
    const auto s = [&r](const char *f) { return r.FieldByName(QString::fromLatin1(f)).AsString(); };
    const auto v = [&r](const char *f) { return r.FieldByName(QString::fromLatin1(f)).Value(); };
    ledSeria->setText(s("RECEPT_SERIA"));
    ledNumber->setText(s("RECEPT_NUMBER"));
    ledDrugKod->setText(s("DRUG_KOD"));
    ledQuant->setText(s("QUANTITY"));
    ledSigna->setText(s("SIGNATURE"));
    cbSrok->setCurrentIndex(outpatient::SrokChoice(v("SROK")));
    ledProc->setText(s("PROC_LG"));
    cbProtokol->setChecked(r.FieldByName(QStringLiteral("HAVE_PR")).AsInteger() == 1);
    cbKomiss->setChecked(r.FieldByName(QStringLiteral("KOMISS")).AsInteger() == 1);
    dteReceptDate->setValue(v("RECEPT_DATE"));
    dteDateSave->setValue(v("INPUTDATE"));
    ledKodvr->setText(s("KODVR"));
    ledKodlg->setText(s("KODLG"));
    medKodMKB->setText(s("MKB_KOD"));
    QString drugHint;
    if (!s("DRUG_KOD").trimmed().isEmpty()) {
        drugHint = lookUp(m_dm, "cdsDrugs", "KOD_MINISTRY", v("DRUG_KOD"), "DISPLAY_NAME");
        // A stored code that the book no longer answers for is still shown, and the hint says so.
        // A blank code gets no hint.
        if (drugHint.isEmpty())
            drugHint = QStringLiteral("Код лекарства отсутствует в справочнике");
    }
    ledDrugKod->setToolTip(drugHint);
    ledKodvr->setToolTip(lookUp(m_dm, "cdsDoctor", "F_KODLG", s("KODVR"), "F_LAST_NAME"));
    ledKodlg->setToolTip(lookUp(m_dm, "cdsLgota", "F_KOD", v("KODLG"), "F_NAME"));
    medKodMKB->setToolTip(
        lookUp(m_dm, "cdsIndices", "KOD_ALT", outpatient::StoredMkbCode(s("MKB_KOD")), "DISPLAY_NAME"));
}

// Does nothing when there is no row, so the old panel text would stay. bCancelClick and
// acDelExecute therefore call ClearPanel themselves for an empty list.
void TReceptsFM::ShowRecept()
{
    if (!Recepts().Active() || Recepts().IsEmpty())
        return;
    fillPanelFromRow();
}

void TReceptsFM::ClearPanel()
{
    for (QLineEdit *e : {ledSeria, ledNumber, ledDrugKod, ledKodvr, ledKodlg, medKodMKB, ledQuant, ledSigna, ledProc}) {
        e->clear();
        e->setToolTip({});
    }
    cbSrok->setCurrentIndex(-1);
    cbProtokol->setChecked(false);
    cbKomiss->setChecked(false);
    dteReceptDate->setNull();
    dteDateSave->setNull();
}

// Relies on UpdateActions, which enables the action only with the right, a current row and viewing
// mode. acSaveExecute tests the right again before writing.
void TReceptsFM::acRenameExecute()
{
    Recepts().AfterScroll = nullptr;
    Mode = Editing;
    setPanelEditable(true);
    fillPanelFromRow();
    // Kept so that the save can tell whether the number was changed and has to be tested for a
    // duplicate.
    EditedNumber = Recepts().FieldByName(QStringLiteral("RECEPT_NUMBER")).AsInteger();
    UpdateActions();
    ledSeria->setFocus();
}

// Typed entries live only in the controls, so dropping them means refilling the panel from the
// current row. setViewing unlocks the grid through UpdateActions, which is why the focus is moved
// after it.
void TReceptsFM::bCancelClick()
{
    ClientDataSet &r = Recepts();
    if (r.State() != platform::db::DataSetState::Browse)
        r.Cancel();
    Mode = Viewing;
    if (r.IsEmpty())
        ClearPanel();
    else
        ShowRecept();
    setViewing();
    if (dbgRecepts->isEnabled())
        dbgRecepts->setFocus();
}

void TReceptsFM::acDelExecute()
{
    if (!routines::CheckRight({&TUserInfo::RECEPTS_LG_EDIT}))
        return;
    if (askNo(QStringLiteral("Вы действительно хотите удалить рецепт?")))
        return;
    ClientDataSet &r = Recepts();
    // Removes the row from the client set only; ApplyGuarded then sends the deletion on.
    r.Delete();
    if (!applied(outpatient::ReceptRoutines(m_dm).ApplyGuarded(r, QStringLiteral("Ошибка при удалении рецепта"))))
        return;
    if (r.IsEmpty())
        ClearPanel();
    else
        ShowRecept();
    UpdateActions();
}

// The focus moves after the box has been answered, so the user returns to the field at fault. A
// null widget leaves the focus alone.
void TReceptsFM::refuse(const QString &text, QWidget *focus, bool errorIcon)
{
    if (errorIcon)
        error(text);
    else
        ui::messages().show(ui::Message{ui::kErrorCaption, text});
    if (focus)
        focus->setFocus();
}

// Compares with F_KODLG, the code kept on prescriptions, not with the F_KOD shown in the visit
// editor.
bool TReceptsFM::doctorKnown(const QString &code)
{
    return known(m_dm, "cdsDoctor", "F_KODLG", code);
}

// Works in stages: check the panel, settle the number, prepare the duplicate test, write the row
// to the client set, then apply it. The data set is not changed until the checks are through.
// False leaves the panel and the mode as they were, so the user can correct the entry and save
// again.
bool TReceptsFM::acSaveExecute()
{
    if (!routines::CheckRight({&TUserInfo::RECEPTS_LG_EDIT}))
        return false;
    QScopedValueRollback<bool> checking(m_checking, true);
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    const auto ps = [p](const char *f) { return p.Has() ? p.FieldByName(QString::fromLatin1(f)).AsString() : QString(); };
    // A filled SNILS_BAD marks a patient who declined the benefits. This is a question and not a
    // ban: Yes carries on with the save.
    if (!ps("SNILS_BAD").isEmpty() && askNo(QStringLiteral("Пациент отказался от льгот!\r Уверены в выписке рецепта"))) {
        ledKodlg->setFocus();
        return false;
    }
    const QString kodlg = ledKodlg->text().trimmed();
    if (kodlg.isEmpty()) {
        ledKodlg->setToolTip({});
        refuse(QStringLiteral("Не задан код льготы!"), ledKodlg, true);
        return false;
    }
    if (!known(m_dm, "cdsLgota", "F_KOD", kodlg)) {
        refuse(QStringLiteral("Такой код отсутствует в справочнике"), ledKodlg, true);
        return false;
    }
    ledKodlg->setToolTip(lookUp(m_dm, "cdsLgota", "F_KOD", kodlg, "F_NAME"));
    // Runs only when a provider of the patient's privilege codes is registered. A category the
    // patient lacks can still be confirmed with Yes.
    if (const auto codes = registry().Link(links::PatientPrivilegeCodes)) {
        if (!codes().contains(kodlg.toInt())
            && askNo(QStringLiteral("У пациента нет такой льготы!\r Уверены в выписке рецепта?"))) {
            ledKodlg->setFocus();
            return false;
        }
    }
    if (ledKodvr->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("Не задан код врача!"), ledKodvr);
        return false;
    }
    if (ledQuant->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("Не задано количество!"), ledQuant);
        return false;
    }
    if (ledProc->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("Не задан процент льготы!"), ledProc);
        return false;
    }
    if (!doctorKnown(ledKodvr->text())) {
        refuse(QStringLiteral("Код доктора отсутствует в справочнике"), ledKodvr);
        return false;
    }
    if (ledDrugKod->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("Не задан код лекарства!"), ledDrugKod);
        return false;
    }
    // Must come before the look-up: KOD_MINISTRY is searched by the number, and the uses of
    // *whole(...) below count on this test having passed.
    if (!whole(ledDrugKod->text())) {
        refuse(QStringLiteral("Код лекарства - не число!"), ledDrugKod);
        return false;
    }
    if (!known(m_dm, "cdsDrugs", "KOD_MINISTRY", *whole(ledDrugKod->text()))) {
        refuse(QStringLiteral("Код лекарства отсутствует в справочнике"), ledDrugKod);
        return false;
    }
    ledDrugKod->setToolTip(lookUp(m_dm, "cdsDrugs", "KOD_MINISTRY", *whole(ledDrugKod->text()), "DISPLAY_NAME"));
    // The same converted code is looked up and later stored, so what was tested is what gets
    // saved.
    const QString mkb = outpatient::StoredMkbCode(medKodMKB->text());
    if (mkb.isEmpty()) {
        medKodMKB->setToolTip({});
        refuse(QStringLiteral("Не задан код МКБ"), medKodMKB, true);
        return false;
    }
    if (!known(m_dm, "cdsIndices", "KOD_ALT", mkb)) {
        medKodMKB->setToolTip({});
        refuse(QStringLiteral("Код МКБ отсутствует в справочнике"), medKodMKB, true);
        return false;
    }
    // A quantity or percentage that is no whole number stops the save.
    const auto quantity = whole(ledQuant->text());
    const auto percent = whole(ledProc->text());
    if (!quantity || !percent) {
        refuse(QStringLiteral("Должно быть число"), quantity ? ledProc : ledQuant, true);
        return false;
    }
    ClientDataSet &r = Recepts();
    const QDate issue = dteReceptDate->value().toDate();
    if (!r.IsEmpty()) {
        // In an edit the row itself is already in the list, so its bookmark is handed over to tell
        // CountLimits which one it is. A new entry has no such row.
        std::optional<platform::db::Bookmark> own;
        if (Mode == Editing)
            own = r.GetBookmark();
        const outpatient::LimitCounts n = outpatient::CountLimits(r, issue, own);
        // The count is of prescriptions already there: with 3 on that day the fourth passes, with
        // 4 the fifth is refused outright.
        if (n.sameDay >= 4) {
            refuse(QStringLiteral("Более 4-х рецептов в день выписывать нельзя!"), dteReceptDate, true);
            return false;
        }
        // The monthly limit only asks: a count of 9 passes silently, 10 brings up the question,
        // and Yes is the preselected answer.
        if (n.month >= 10
            && ui::messages().show(ui::Message{ui::kConfirmCaption,
                                               QStringLiteral("Достигнут лимит - 10 рецептов в месяц.\rБудете "
                                                              "выписывать еще один?"),
                                               ui::MessageIcon::Question,
                                               ui::MessageButton::Yes | ui::MessageButton::No,
                                               ui::MessageButton::Yes})
                   != ui::MessageButton::Yes) {
            dteReceptDate->setFocus();
            return false;
        }
    }
    outpatient::ReceptRoutines routines(m_dm);
    int number = 0;
    const QString series = ledSeria->text();
    try {
        // The number is drawn only after the checks above, so a refused entry takes none.
        // NextNumber may throw, and the handler below then ends the save before the data set is
        // touched.
        if (ledNumber->text().trimmed() == kAuto) {
            number = routines.NextNumber();
        } else {
            const auto typed = whole(ledNumber->text());
            // whole() accepts 64-bit values while the number is stored as an int. 3000000000
            // parses but exceeds 2147483647, so it is refused here instead of being cut down by
            // the cast.
            if (!typed || *typed > std::numeric_limits<int>::max() || *typed < std::numeric_limits<int>::min()) {
                refuse(QStringLiteral("Должно быть число"), ledNumber, true);
                return false;
            }
            number = int(*typed);
        }
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при сохранении рецепта"), e);
        return false;
    }

    // An edit is tested too when its series changed: the row itself is left
    // out by its key. The query runs in the write's own transaction, so a
    // prescription another desk stores at the same time is seen.
    std::optional<outpatient::ReceptRoutines::DuplicateQuery> duplicateQuery;
    // Has to be read before the fields are set below, while the row still holds the stored series.
    const bool seriesChanged = Mode == Editing && r.FieldByName(QStringLiteral("RECEPT_SERIA")).AsString() != series;
    // An edit that keeps both series and number skips the test. A new entry is always tested and
    // passes key 0, as it has no row of its own to leave out.
    if (Mode == Adding || number != EditedNumber || seriesChanged)
        duplicateQuery = outpatient::ReceptRoutines::DuplicateQuery{
            series, number, Today, Mode == Editing ? r.FieldByName(QStringLiteral("ID_RECEPTS")).AsInteger() : 0};

    // Taken before the write so that a failed edit can bring the list back to its row. An empty
    // list has no position, hence the blank bookmark.
    const platform::db::Bookmark where = r.IsEmpty() ? platform::db::Bookmark{} : r.GetBookmark();
    try {
        if (Mode == Adding) {
            // Fetched before Append, so a failure here leaves no half-made row to cancel.
            const int id = routines.NextId();
            r.Append();
            r.FieldByName(QStringLiteral("ID_RECEPTS")).SetAsInteger(id);
            r.FieldByName(QStringLiteral("STATUS")).SetAsInteger(1);
            r.FieldByName(QStringLiteral("ID_GUID")).SetAsString(NewGuidString());
        } else {
            r.Edit();
            // STATUS changes to 2 only for a row whose NUMOUT is filled. An edited row without it
            // keeps the status it had.
            if (!r.FieldByName(QStringLiteral("NUMOUT")).IsNull())
                r.FieldByName(QStringLiteral("STATUS")).SetAsInteger(2);
            // An existing identifier is kept, so the prescription stays the same one through
            // edits; only a row lacking it gets a new one.
            if (r.FieldByName(QStringLiteral("ID_GUID")).AsString().trimmed().isEmpty())
                r.FieldByName(QStringLiteral("ID_GUID")).SetAsString(NewGuidString());
        }
        const auto set = [&r](const char *f, const QVariant &v) { r.FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("RECEPT_NUMBER", number);
        set("PATIENT_ID", currentPatient().Key());
        set("RECEPT_SERIA", series);
        set("DRUG_KOD", *whole(ledDrugKod->text()));
        set("RECEPT_DATE", dteReceptDate->value());
        set("INPUTDATE", dteDateSave->value());
        set("KODVR", ledKodvr->text());
        set("KODLG", nullIfBlank(ledKodlg->text()));
        set("MKB_KOD", mkb);
        set("QUANTITY", *quantity);
        set("SIGNATURE", ledSigna->text());
        set("USER_ID", CurrentUser.ID);
        set("SROK", cbSrok->currentIndex());
        set("PROC_LG", *percent);
        set("HAVE_PR", cbProtokol->isChecked() ? 1 : 0);
        set("KOMISS", cbKomiss->isChecked() ? 1 : 0);
        r.Post();
    } catch (const std::exception &e) {
        // Brings the data set back to browsing, so the next attempt can start its own Append or
        // Edit.
        if (r.State() != platform::db::DataSetState::Browse)
            r.Cancel();
        kit::showError(QStringLiteral("Ошибка при сохранении рецепта"), e);
        return false;
    }
    std::optional<outpatient::DuplicateRecept> duplicate;
    if (!applied(routines.ApplyGuarded(r, QStringLiteral("Ошибка при сохранении рецепта"), duplicateQuery, &duplicate))) {
        // The panel keeps its entries and mode; the list goes back where it was.
        if (Mode == Editing && r.BookmarkValid(where))
            r.GotoBookmark(where);
        // The duplicate has its own message, shown here once the list is back in place, and the
        // cursor goes to the number to be changed.
        if (duplicate) {
            ui::messages().show(ui::Message{kit::applicationTitle(), routines.DuplicateText(*duplicate),
                                            ui::MessageIcon::Information});
            ledNumber->setFocus();
        }
        return false;
    }
    if (dbgRecepts->isEnabled())
        dbgRecepts->setFocus();
    EditedNumber = 0;
    // A saved edit returns to viewing. A saved new prescription opens the next blank entry at
    // once, so several can be written in a row until the user cancels.
    if (Mode == Editing)
        setViewing();
    else
        acAddExecute();
    return true;
}

// Warns while typing but does not undo the text; the save refuses it later. An empty field and the
// automatic marker pass. The doctor and category fields get the warning without the focus being
// set again.
void TReceptsFM::numberFieldChanged(QLineEdit *edit)
{
    const QString t = edit->text().trimmed();
    if (t.isEmpty() || t == kAuto || whole(t))
        return;
    ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Должно быть число")});
    if (edit == ledNumber || edit == ledDrugKod || edit == ledQuant)
        edit->setFocus();
}

// An empty code may be left behind here, so the user can move about freely; only the save insists
// on one.
bool TReceptsFM::ledDrugKodExit()
{
    const QString t = ledDrugKod->text().trimmed();
    if (t.isEmpty())
        return true;
    const auto code = whole(t);
    if (!code || !known(m_dm, "cdsDrugs", "KOD_MINISTRY", *code)) {
        refuse(QStringLiteral("Такой код отсутствует в справочнике"), ledDrugKod, true);
        return false;
    }
    ledDrugKod->setToolTip(lookUp(m_dm, "cdsDrugs", "KOD_MINISTRY", *code, "DISPLAY_NAME"));
    return true;
}

bool TReceptsFM::ledKodlgExit()
{
    const QString t = ledKodlg->text().trimmed();
    if (t.isEmpty())
        return true;
    if (!known(m_dm, "cdsLgota", "F_KOD", t)) {
        refuse(QStringLiteral("Такой код отсутствует в справочнике"), ledKodlg, true);
        return false;
    }
    // Categories above 900 preselect position 2, 90 days; the others clear the choice. So 901
    // gives 90 days and 900 gives none. This also replaces a term selected before, so the term is
    // to be chosen after the category, as the Enter order has it.
    cbSrok->setCurrentIndex(t.toInt() > 900 ? 2 : -1);
    return true;
}

bool TReceptsFM::dteReceptDateExit()
{
    const QVariant v = dteReceptDate->value();
    if (v.isNull() || !v.toDate().isValid())
        return true;
    const QDate d = v.toDate();
    if (d > Today) {
        ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Будущее недоступно")});
        dteReceptDate->setFocus();
        return false;
    }
    // Counts whole days back from today: a date 60 days old passes silently, one of 61 days has to
    // be confirmed. An empty date returned earlier, and a future one was refused.
    if (d.daysTo(Today) > 60
        && ui::messages().show(ui::Message{ui::kConfirmCaption,
                                           QStringLiteral("Дата выдачи рецепта более двухмесячной давности.\rЭто "
                                                          "правильно?"),
                                           ui::MessageIcon::Question, ui::MessageButton::Yes | ui::MessageButton::No})
               != ui::MessageButton::Yes) {
        dteReceptDate->setFocus();
        return false;
    }
    return true;
}

// Returns true on a refusal as well, so the result does not tell whether the code was good. The
// focus does: it moves to the category only for a known doctor.
bool TReceptsFM::ledKodvrEnter()
{
    const QString code = ledKodvr->text();
    if (code.trimmed().isEmpty()) {
        refuse(QStringLiteral("Не задан код врача!"), ledKodvr);
        return true;
    }
    if (!doctorKnown(code)) {
        refuse(QStringLiteral("Код доктора отсутствует в справочнике"), ledKodvr);
        return true;
    }
    ledKodlg->setFocus();
    return true;
}

// With an empty field Enter opens the HAS_LG picker and then goes on to the ICD-10 code even if
// nothing was picked. A typed code must be in the book before the focus moves on.
bool TReceptsFM::ledKodlgEnter()
{
    if (ledKodlg->text().trimmed().isEmpty()) {
        PickHasLg();
        medKodMKB->setFocus();
        return true;
    }
    if (!known(m_dm, "cdsLgota", "F_KOD", ledKodlg->text().trimmed())) {
        refuse(QStringLiteral("Такой код отсутствует в справочнике"), ledKodlg, true);
        return true;
    }
    medKodMKB->setFocus();
    return true;
}

// Serves as the check of the ICD-10 field set up in buildKeys. An empty field passes here, while
// acSaveExecute demands a code.
bool TReceptsFM::medKodMKBKnown()
{
    const QString code = outpatient::StoredMkbCode(medKodMKB->text());
    if (code.isEmpty() || known(m_dm, "cdsIndices", "KOD_ALT", code))
        return true;
    refuse(QStringLiteral("Такой код отсутствует в справочнике"), medKodMKB, true);
    return false;
}

void TReceptsFM::PickDrug()
{
    if (Mode == Viewing)
        return;
    const auto picked = registry().Pick(QStringLiteral("DRUG_KOD"), this);
    // The filter is cleared whether or not a drug was picked, so that the code look-ups search the
    // whole book and do not report an existing drug as unknown.
    if (ClientDataSet *drugs = m_dm.dataSet(QStringLiteral("cdsDrugs"))) {
        drugs->SetFiltered(false);
        drugs->SetFilter(QString());
    }
    if (!picked)
        return;
    ledDrugKod->setText(picked->code);
    ledDrugKod->setToolTip(picked->name);
    if (dteReceptDate->isEnabled())
        dteReceptDate->setFocus();
}

void TReceptsFM::PickDoctor()
{
    if (Mode == Viewing)
        return;
    if (const auto picked = registry().Pick(QStringLiteral("DOCTOR"), this)) {
        ClientDataSet *doctors = book(m_dm, "cdsDoctor");
        // The picker answers with the doctor's F_ID, while the panel needs F_KODLG, so the book
        // translates it. A doctor without that code leaves the field empty, and the save then asks
        // for one.
        const QVariant kodlg = doctors ? doctors->Lookup(QStringLiteral("F_ID"), picked->key, QStringLiteral("F_KODLG"))
                                       : QVariant();
        ledKodvr->setText(kodlg.toString());
        ledKodvr->setToolTip(picked->name);
    }
    ledKodlg->setFocus();
}

// Opens the category list with captions for adding and renaming entries, which is why the edit
// right is needed besides an entry in progress.
void TReceptsFM::PickLgota()
{
    if (Mode == Viewing || !CurrentUser.RECEPTS_LG_EDIT)
        return;
    const auto picker = registry().Link(links::ReferenceListPicker);
    ClientDataSet *lgota = book(m_dm, "cdsLgota");
    if (!picker || !lgota)
        return;
    ReferenceListCall call;
    call.dataSet = lgota;
    call.table = QStringLiteral("LGOTA");
    call.generatorProc = QStringLiteral("LGOTA_GEN_ID");
    call.usageTable = QStringLiteral("RECEPTS");
    call.usageField = QStringLiteral("KODLG");
    call.rightsKind = 0;
    call.caption = QStringLiteral("Категории льгот");
    call.addCaption = QStringLiteral("Новая категория льгот");
    call.renameCaption = QStringLiteral("Изменение названия льготы");
    // The picker returns only whether a choice was made. The code is read from the current row of
    // the shared set, which the picker works on directly.
    if (picker(this, call))
        ledKodlg->setText(lgota->FieldByName(QStringLiteral("F_KOD")).AsString());
    ledKodlg->setFocus();
}

// Leaves the focus to its callers: ledKodlgEnter moves on afterwards, F4 and the double click stay
// in the field.
void TReceptsFM::PickHasLg()
{
    if (Mode == Viewing)
        return;
    if (const auto picked = registry().Pick(QStringLiteral("HAS_LG"), this))
        ledKodlg->setText(picked->code);
}

void TReceptsFM::PickMkb()
{
    if (Mode == Viewing)
        return;
    if (const auto picked = registry().Pick(QStringLiteral("MKB_KOD"), this)) {
        medKodMKB->setText(picked->code);
        medKodMKB->setToolTip(picked->name);
        // A picked code is known to the book, so the cursor jumps on to the save date, whereas
        // typing the code and pressing Enter leads to the term.
        dteDateSave->setFocus();
    }
}

// Never holds the window open. An unfinished row edit is dropped, then changes still pending in
// the client set are sent once more. A failure there is shown in a box by applied(), but its
// result does not stop the closing.
bool TReceptsFM::CloseQuery()
{
    ClientDataSet &r = Recepts();
    if (r.State() != platform::db::DataSetState::Browse)
        r.Cancel();
    if (r.ChangeCount() > 0)
        applied(outpatient::ReceptRoutines(m_dm).ApplyGuarded(r, QStringLiteral("Ошибка при сохранении рецептов")));
    r.AfterScroll = nullptr;
    return true;
}

void TReceptsFM::Closed()
{
    // The list belongs to the data module: its other readers see every row.
    Recepts().AfterScroll = nullptr;
    // Only the flag is switched off. The filter text and the DR_IND index stay with the data set,
    // and FormActivate allows for both when the window opens again.
    Recepts().SetFiltered(false);
}
