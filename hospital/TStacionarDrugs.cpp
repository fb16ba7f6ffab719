// The stay card's drug lists: the patient's drug intolerances on the page
// "Поступление" and the stay's COVID injections on the page "Ковид".
#include "hospital/TStacionarFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "references/api/ReferenceLinks.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/ScrollRows.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace kit = platform::ui::kit;

namespace {

// Shows a message under the error caption without an icon. bSaveCovClick uses it for input it
// refuses itself; caught exceptions go to kit::showError, which also gets the exception.
void plainError(const QString &text)
{
    platform::ui::messages().show({platform::ui::kErrorCaption, text, platform::ui::MessageIcon::None});
}

// As the action is the button's default action, the button follows its text, icon, enabled and
// checked state. updateDrugActions therefore sets the actions and never touches the buttons. The
// button has no parent until a layout takes it in.
QToolButton *toolButton(QAction *a)
{
    auto *b = new QToolButton;
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

// The intolerance grid's cells: what is typed goes into the row, which
// stays in editing until the grid is left or another row is chosen; the
// drug cell carries a button for the drugs book.
class IntoleranceCells : public QStyledItemDelegate
{
public:
    // withButton is asked anew for each editor, so a changed right counts from the next cell
    // opened. pick is expected to write the chosen name into the current row, from where the
    // button handler reads it back.
    IntoleranceCells(ClientDataSet &ds, std::function<bool()> withButton, std::function<void()> pick,
                     QObject *parent)
        : QStyledItemDelegate(parent), m_ds(ds), m_withButton(std::move(withButton)), m_pick(std::move(pick))
    {
    }

    // Gives a bare line edit for the side effect, or for a drug cell when m_withButton says no.
    // Otherwise it gives a box holding the line edit and the button. The other delegate methods
    // reach the line through lineOf, so both shapes work alike.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edCell"));
        // Column 0 is the drug name, cut at 70 characters, the same length to which
        // pickIntoleranceDrug cuts a picked name. The side effect may have 200.
        edit->setMaxLength(index.column() == 0 ? 70 : 200);
        if (index.column() != 0 || !m_withButton()) {
            edit->setParent(parent);
            return edit;
        }
        auto *box = new QWidget(parent);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(edit);
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("sbDrug"));
        button->setText(QStringLiteral("..."));
        // Clicking the button must not take the focus from the line, or the focus handler below
        // would see the line being left before the click is handled.
        button->setFocusPolicy(Qt::NoFocus);
        h->addWidget(button);
        // The view gives the focus to the widget it was handed, which is the box. The proxy passes
        // it on to the line, so typing can start at once.
        box->setFocusProxy(edit);
        // The view hears the editor's leaving from the box only.
        kit::onFocusOut(edit, [this, box] {
            // Focus that stays inside the box is no leaving. No focus widget at all counts as
            // leaving, so the text is committed then too.
            QWidget *now = QApplication::focusWidget();
            if (now && (now == box || box->isAncestorOf(now)))
                return;
            // createEditor is const while the two signals are not, hence the cast. commitData has
            // to come before closeEditor, because setModelData still reads the text from the open
            // editor.
            auto *self = const_cast<IntoleranceCells *>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        QObject::connect(button, &QToolButton::clicked, box, [this, edit] {
            m_pick();
            // The name comes from the row, not from the picker: m_pick writes DRUG_NAME, so the
            // field holds the chosen drug, or its earlier value when nothing was picked.
            edit->setText(m_ds.FieldByName(QStringLiteral("DRUG_NAME")).AsString());
        });
        return box;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *edit = lineOf(editor))
            edit->setText(index.data(Qt::DisplayRole).toString());
    }

    // Writes straight into the dataset and ignores the model argument. The row is left in editing;
    // posting it is up to dbgDrugIntoleranceExit or to a move to another row.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        QLineEdit *edit = lineOf(editor);
        if (!edit || !m_ds.Active())
            return;
        const QString field = index.column() == 0 ? QStringLiteral("DRUG_NAME") : QStringLiteral("SIDE_EFFECT");
        // RecNo counts from 1 and model rows from 0, so row 0 is record 1. While a row is being
        // edited the record is not moved, and the text goes into that row.
        if (!editing(m_ds) && m_ds.RecNo() != index.row() + 1)
            m_ds.SetRecNo(index.row() + 1);
        // Unchanged text must not start an edit. Opening a cell and leaving it again would
        // otherwise put the row in editing and set IntoleranceGridState to 2.
        if (edit->text() == m_ds.FieldByName(field).AsString())
            return;
        if (!editing(m_ds))
            m_ds.Edit();
        m_ds.FieldByName(field).SetAsString(edit->text());
    }

private:
    // findChild looks at descendants and would miss an editor that is itself the line edit, so
    // that case is tried first.
    static QLineEdit *lineOf(QWidget *editor)
    {
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            return edit;
        return editor->findChild<QLineEdit *>();
    }

    // Held by reference, so the dataset has to outlive the delegate, which the grid owns as its
    // parent.
    ClientDataSet &m_ds;
    std::function<bool()> m_withButton;
    std::function<void()> m_pick;
};

} // namespace

// Runs after buildActions and buildWindow, because it needs the actions, the layout of pnlRegRows
// and the tabs of pgcStac. The datasets may still be closed here; activate() opens them.
void TStacionarFM::buildDrugPanels()
{
    ClientDataSet &intolerance = m_routines.Intolerance();
    ClientDataSet &cov = m_routines.Covid();

    // Drug intolerance on the admission page.
    pnlDrugIntolerance = new QWidget;
    pnlDrugIntolerance->setObjectName(QStringLiteral("pnlDrugIntolerance"));
    auto *in = new QVBoxLayout(pnlDrugIntolerance);
    in->setContentsMargins(0, 0, 0, 0);
    auto *inBar = new QHBoxLayout;
    inBar->addWidget(toolButton(acAddIntolerance));
    inBar->addWidget(toolButton(acDelIntolerance));
    inBar->addWidget(new QLabel(QStringLiteral(" Непереносимость лекарств")));
    inBar->addStretch();
    in->addLayout(inBar);
    dbgDrugIntolerance = new platform::ui::DataGrid;
    dbgDrugIntolerance->setObjectName(QStringLiteral("dbgDrugIntolerance"));
    kit::keepRowsInSight(dbgDrugIntolerance, 4);
    dbgDrugIntolerance->setDataSet(&intolerance);
    dbgDrugIntolerance->gridModel()->setColumns(
        {{QStringLiteral("DRUG_NAME"), QStringLiteral("Лекарство"), 180, true, true},
         {QStringLiteral("SIDE_EFFECT"), QStringLiteral("Характер побочного действия"), 201, true, true}});
    // The grid starts read-only. updateDrugActions turns the edit triggers on and off as the state
    // of the stay and of the list changes.
    dbgDrugIntolerance->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDrugIntolerance->setItemDelegate(new IntoleranceCells(
        intolerance, [] { return CurrentUser.STAC_EDIT; }, [this] { pickIntoleranceDrug(); }, dbgDrugIntolerance));
    in->addWidget(dbgDrugIntolerance);
    // Sitting inside pnlRegRows, the list is enabled and disabled together with the admission rows
    // by updateActions.
    if (auto *reg = qobject_cast<QVBoxLayout *>(pnlRegRows->layout()))
        reg->addWidget(pnlDrugIntolerance);
    kit::onKey(dbgDrugIntolerance, Qt::Key_F3, [this] {
        pickIntoleranceDrug();
        return true;
    });
    // Leaving the grid for another control of the card (a picker's window
    // coming up is no leaving).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // A cell editor is a descendant of the grid, so going from the grid into a cell and back
        // does not count as leaving.
        const auto inGrid = [this](QWidget *w) {
            return w && (w == dbgDrugIntolerance || dbgDrugIntolerance->isAncestorOf(w));
        };
        // A null target, as when the application loses the focus, posts nothing. isAncestorOf
        // holds within one window only, so a separate window does not count as part of the card
        // either.
        if (inGrid(old) && now && !inGrid(now) && (now == this || isAncestorOf(now)))
            dbgDrugIntoleranceExit();
    });

    // The checked state records whether the entry panel is open for a new or for an existing
    // injection. acAddCovExecute, acEditCovExecute and bCancelCovClick read it.
    acAddCov->setCheckable(true);
    acEditCov->setCheckable(true);
    acDelCov->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    acDelCov->setToolTip(QStringLiteral("Удалить"));
    connect(acAddIntolerance, &QAction::triggered, this, &TStacionarFM::acAddIntoleranceExecute);
    connect(acDelIntolerance, &QAction::triggered, this, &TStacionarFM::acDelIntoleranceExecute);
    connect(acAddCov, &QAction::triggered, this, &TStacionarFM::acAddCovExecute);
    connect(acEditCov, &QAction::triggered, this, &TStacionarFM::acEditCovExecute);
    connect(acDelCov, &QAction::triggered, this, &TStacionarFM::acDelCovExecute);

    // The COVID page.
    tsCov = new QWidget;
    tsCov->setObjectName(QStringLiteral("tsCov"));
    auto *covRows = new QWidget;
    covRows->setObjectName(QStringLiteral("pnlCovRows"));
    auto *page = new QVBoxLayout(covRows);
    // The list and the entry panel under it scroll on a short window.
    auto *covPage = new QVBoxLayout(tsCov);
    covPage->setContentsMargins(0, 0, 0, 0);
    covPage->addWidget(kit::scrollingRows(covRows, "sbxCov"));
    auto *covBar = new QHBoxLayout;
    for (QAction *a : {acAddCov, acEditCov, acDelCov})
        covBar->addWidget(toolButton(a));
    covBar->addWidget(new QLabel(QStringLiteral(" Введенные препараты")));
    covBar->addStretch();
    page->addLayout(covBar);
    dbgCov = new platform::ui::DataGrid;
    dbgCov->setObjectName(QStringLiteral("dbgCov"));
    kit::keepRowsInSight(dbgCov, 4);
    dbgCov->setDataSet(&cov);
    dbgCov->gridModel()->setColumns({{QStringLiteral("DATA_INJ"), QStringLiteral("Дата инъекции"), 80},
                                     {QStringLiteral("CODE_SH"), QStringLiteral("Схема"), 70},
                                     {QStringLiteral("REGNUM"), QStringLiteral("Препарат"), 60},
                                     {QStringLiteral("ED_IZM"), QStringLiteral("Ед.Изм."), 60},
                                     {QStringLiteral("DOSE_INJ"), QStringLiteral("Доза"), 70},
                                     {QStringLiteral("METHOD_INJ"), QStringLiteral("Метод"), 60},
                                     {QStringLiteral("COL_INJ"), QStringLiteral("Количество"), 60},
                                     {QStringLiteral("COD_MARK"), QStringLiteral("Код маркировки"), 280}});
    dbgCov->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgCov->setSelectionBehavior(QAbstractItemView::SelectRows);
    page->addWidget(dbgCov, 1);

    const kit::EntryPanel panel = kit::entryPanel(covRows, "pnlEdit", "bSaveCov", "bCancelCov");
    pnlEdit = panel.panel;
    bSaveCov = panel.save;
    bCancelCov = panel.cancel;
    for (QPushButton *b : {bSaveCov, bCancelCov})
        kit::onEnter(b, [b] {
            b->click();
            return true;
        });
    dteDateInj = kit::dateBox(pnlEdit, "dteDateInj");
    panel.form->addRow(QStringLiteral("Дата инъекции"), dteDateInj);
    edShem = panel.addEdit("edShem", QStringLiteral("Схема (V032)"), 10);
    edRegnum = panel.addEdit("edRegnum", QStringLiteral("Препарат (N020)"), 6);
    edEizm = panel.addEdit("edEizm", QStringLiteral("Ед.Изм. (V034)"), 4);
    edDose = panel.addEdit("edDose", QStringLiteral("Доза"));
    edMetod = panel.addEdit("edMetod", QStringLiteral("Метод (LEK_PATH)"), 4);
    edKolvo = panel.addEdit("edKolvo", QStringLiteral("Кол-во"));
    edMark = panel.addEdit("edMark", QStringLiteral("Код маркировки"), 100);
    panel.finish();
    page->addWidget(pnlEdit);
    pgcStac->addTab(tsCov, QStringLiteral("Ковид"));

    // The entry fields are bound to the current injection record. That is why saving needs no
    // copying from the widgets: it checks them and then writes the dataset.
    platform::ui::FieldBinding::bind(dteDateInj, &cov, QStringLiteral("DATA_INJ"));
    for (auto [edit, column] : {std::pair{edShem, "CODE_SH"}, std::pair{edRegnum, "REGNUM"},
                                std::pair{edEizm, "ED_IZM"}, std::pair{edDose, "DOSE_INJ"},
                                std::pair{edMetod, "METHOD_INJ"}, std::pair{edKolvo, "COL_INJ"},
                                std::pair{edMark, "COD_MARK"}})
        platform::ui::FieldBinding::bind(edit, &cov, QString::fromLatin1(column));
    for (auto [edit, table] : {std::pair{edShem, "V032"}, std::pair{edRegnum, "N020"}, std::pair{edEizm, "V034"},
                               std::pair{edMetod, "LEK_PATH"}})
        kit::onDoubleClick(edit, [this, edit = edit, table = QString::fromLatin1(table)] {
            // When no viewer is registered, the link is empty and the double click does nothing.
            const auto viewer = registry().Link(links::ReferenceViewer);
            if (!viewer)
                return true;
            // A cancelled viewer empties the field.
            edit->setText(viewer(this, table).value_or(PickedRow{}).code);
            // setText does not emit textEdited, the signal Qt keeps for the user's typing. It is
            // raised by hand so that whatever listens for typed text takes the picked code as
            // well.
            emit edit->textEdited(edit->text());
            return true;
        });
    auto *order = new kit::EnterOrder(this);
    // The chain ends on the save button, whose own Enter handler clicks it. A whole record can
    // thus be entered and saved with Enter alone.
    order->chain({dteDateInj, edShem, edRegnum, edEizm, edDose, edMetod, edKolvo, edMark, bSaveCov});
    connect(bSaveCov, &QPushButton::clicked, this, &TStacionarFM::bSaveCovClick);
    connect(bCancelCov, &QPushButton::clicked, this, &TStacionarFM::bCancelCovClick);
}

// The hooks capture this form. activate() puts them on once the list is open, and release() takes
// them off before closing the dataset, so that nothing calls back into a card being closed.
void TStacionarFM::attachIntolerance(bool on)
{
    ClientDataSet &ds = m_routines.Intolerance();
    if (!on) {
        ds.BeforePost = nullptr;
        ds.BeforeEdit = nullptr;
        ds.AfterPost = nullptr;
        ds.AfterCancel = nullptr;
        return;
    }
    // IntoleranceGridState is 0 when no row is being changed, 1 for a row just appended by
    // acAddIntoleranceExecute and 2 for a row in editing. Posting and cancelling both return it to
    // 0.
    IntoleranceGridState = 0;
    ds.BeforePost = [this](ClientDataSet &) { IntoleranceBeforePost(); };
    ds.BeforeEdit = [this](ClientDataSet &) { IntoleranceGridState = 2; };
    ds.AfterPost = [this](ClientDataSet &) { IntoleranceGridState = 0; };
    ds.AfterCancel = [this](ClientDataSet &) { IntoleranceGridState = 0; };
}

// Called from updateActions, which passes whether the card is in browsing mode and whether the
// user may edit stays.
void TStacionarFM::updateDrugActions(bool browsing, bool right)
{
    const ClientDataSet &in = m_routines.Intolerance();
    const ClientDataSet &cov = m_routines.Covid();
    const bool open = !browsing;
    // Adding waits until the row in editing is posted or cancelled. Deleting builds on this
    // condition, so it is off during such an edit too.
    acAddIntolerance->setEnabled(open && right && in.Active() && !editing(in));
    acDelIntolerance->setEnabled(acAddIntolerance->isEnabled() && !in.IsEmpty());
    // The COVID actions stay enabled while an injection is being edited, unlike the intolerance
    // ones: they are toggles, and a second click on the checked one has to be possible.
    acAddCov->setEnabled(open && right && cov.Active());
    const bool hasCov = cov.Active() && !cov.IsEmpty();
    acEditCov->setEnabled(open && right && hasCov);
    acDelCov->setEnabled(open && right && hasCov);
    // Cells can be edited while the stay's own row is in editing, or while an intolerance row is
    // already new or changing. With the stay at rest and state 0 the grid is read-only.
    const bool cells = stayEditing() || IntoleranceGridState == 1 || IntoleranceGridState == 2;
    dbgDrugIntolerance->setEditTriggers(cells ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                    | QAbstractItemView::AnyKeyPressed
                                              : QAbstractItemView::NoEditTriggers);
}

// ---- Drug intolerance ------------------------------------------------------

void TStacionarFM::acAddIntoleranceExecute()
{
    ClientDataSet &ds = m_routines.Intolerance();
    try {
        // The key is fetched before Append, so a failure of the procedure leaves no half-made row
        // behind.
        auto *gen = Datamod->storedProc(QStringLiteral("FspID_DrugIntolerance"));
        gen->ExecProc();
        ds.Append();
        ds.FieldByName(QStringLiteral("ID_DRUG_INTOLERANCE")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).Value);
        ds.FieldByName(QStringLiteral("PATIENT_ID")).SetAsInteger(currentPatient().Key());
    } catch (const std::exception &e) {
        // The failure may have come after Append, in which case the new row is still open and has
        // to be dropped.
        if (editing(ds))
            ds.Cancel();
        kit::showError(QStringLiteral("Ошибка при добавлении непереносимости"), e);
        return;
    }
    // No hook sets state 1, so it is set here. AfterPost or AfterCancel returns it to 0.
    IntoleranceGridState = 1;
    // Called now rather than left to the next idle moment, so that the grid already accepts typing
    // when it gets the focus.
    updateActions();
    dbgDrugIntolerance->setFocus();
    // Record numbers start at 1 and model rows at 0: record 3 is row 2. The drug name is column 0.
    const QModelIndex cell = dbgDrugIntolerance->model()->index(ds.RecNo() - 1, 0);
    if (cell.isValid())
        dbgDrugIntolerance->setCurrentIndex(cell);
}

void TStacionarFM::acDelIntoleranceExecute()
{
    ClientDataSet &ds = m_routines.Intolerance();
    // A row still being inserted can be deleted even when the dataset counts as empty.
    if (ds.IsEmpty() && !editing(ds))
        return;
    // With any change still pending; a refusal puts every row back.
    const auto before = ds.SaveChangeLog();
    try {
        platform::db::TransactionGuard guard(Datamod->SQLConnection1);
        ds.Delete();
        // A refused write becomes an exception here, so commit is reached only after the deletion
        // has been written. On an exception the guard is already destroyed when the handler
        // restores the rows.
        platform::db::applyChangesOrThrow(ds);
        guard.commit();
    } catch (const std::exception &e) {
        ds.RestoreChangeLog(before);
        kit::showError(QStringLiteral("Ошибка при удалении непереносимости"), e);
    }
    updateActions();
}

// Serves both F3 in the grid and the button in the drug cell.
void TStacionarFM::pickIntoleranceDrug()
{
    ClientDataSet &ds = m_routines.Intolerance();
    // An empty list has no row to fill, except when its first row is just being inserted.
    if (!ds.Active() || (ds.IsEmpty() && ds.State() != DataSetState::Insert))
        return;
    const auto row = registry().Pick(QStringLiteral("DRUG_KOD"), this);
    ClientDataSet *drugs = Datamod->dataSet(QStringLiteral("cdsDrugs"));
    // The picker yields a code while the name comes from cdsDrugs. Its current row is used if it
    // already has that code, otherwise the row is searched for. With nothing picked or found the
    // intolerance stays as it was.
    if (row && drugs && drugs->Active()
        && (drugs->FieldByName(QStringLiteral("KOD_MINISTRY")).AsString() == row->code
            || drugs->Locate(QStringLiteral("KOD_MINISTRY"), row->code))) {
        // A row already in editing is left so, for the grid's exit to post. A row at rest is
        // edited and posted in one go.
        const bool was = editing(ds);
        if (!was)
            ds.Edit();
        ds.FieldByName(QStringLiteral("DRUG_NAME"))
            .SetAsString(drugs->FieldByName(QStringLiteral("MNN_NAME_RUSSIAN")).AsString().left(70));
        if (!was)
            ds.Post();
    }
    // The filter is dropped whether or not a drug was picked, so a later search in cdsDrugs sees
    // the full list.
    if (drugs) {
        drugs->SetFiltered(false);
        drugs->SetFilter(QString());
    }
}

// Runs inside Post through the BeforePost hook, and so decides what happens to a row no matter
// what caused the posting.
void TStacionarFM::IntoleranceBeforePost()
{
    ClientDataSet &ds = m_routines.Intolerance();
    if (!editing(ds))
        return;
    // Without a drug the row is dropped, silently.
    if (ds.FieldByName(QStringLiteral("DRUG_NAME")).AsString().trimmed().isEmpty()) {
        ds.Cancel();
        return;
    }
    platform::db::Field &id = ds.FieldByName(QStringLiteral("ID_DRUG_INTOLERANCE"));
    // A row that did not come from acAddIntoleranceExecute has a null or zero key. It gets its key
    // and its patient here, just before it is posted.
    if (id.IsNull() || id.AsInteger() == 0) {
        auto *gen = Datamod->storedProc(QStringLiteral("FspID_DrugIntolerance"));
        gen->ExecProc();
        id.SetValue(gen->ParamByName(QStringLiteral("F_ID")).Value);
        ds.FieldByName(QStringLiteral("PATIENT_ID")).SetAsInteger(currentPatient().Key());
    }
}

// Posts the row into the dataset and applies nothing to the database itself. An unnamed row is
// dropped on the way by IntoleranceBeforePost.
void TStacionarFM::dbgDrugIntoleranceExit()
{
    ClientDataSet &ds = m_routines.Intolerance();
    if (!ds.Active() || !editing(ds))
        return;
    try {
        ds.Post();
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при записи непереносимости"), e);
    }
    updateActions();
}

// ---- COVID drugs -----------------------------------------------------------

void TStacionarFM::acAddCovExecute()
{
    // Qt toggles a checkable action before it emits triggered, so isChecked already tells the new
    // state: on opens the panel, off folds it away.
    const bool on = acAddCov->isChecked();
    pnlEdit->setVisible(on);
    if (!on) {
        dbgCov->setFocus();
        return;
    }
    ClientDataSet &cov = m_routines.Covid();
    try {
        cov.Append();
        // The record is tied to both patient and stay, the same pair of keys with which the list
        // is opened.
        cov.FieldByName(QStringLiteral("IDP")).SetAsInteger(currentPatient().Key());
        cov.FieldByName(QStringLiteral("IDH")).SetValue(stays().FieldByName(QStringLiteral("IDH")).Value());
    } catch (const std::exception &e) {
        // Undoes a record that was appended but not filled, then closes the panel and unchecks the
        // actions, so the page looks as it did before the click.
        if (editing(cov))
            cov.Cancel();
        closeCovPanel();
        kit::showError(QStringLiteral("Ошибка при добавлении препарата"), e);
        return;
    }
    dteDateInj->setFocus();
}

void TStacionarFM::acEditCovExecute()
{
    const bool on = acEditCov->isChecked();
    pnlEdit->setVisible(on);
    if (on) {
        m_routines.Covid().Edit();
        dteDateInj->setFocus();
    } else if (dbgCov->isEnabled()) {
        dbgCov->setFocus();
    }
}

// setChecked emits toggled but not triggered, so unchecking the actions here does not run their
// handlers again. activate() calls this as well, to start with the panel closed.
void TStacionarFM::closeCovPanel()
{
    acAddCov->setChecked(false);
    acEditCov->setChecked(false);
    pnlEdit->hide();
}

void TStacionarFM::bSaveCovClick()
{
    if (dteDateInj->value().isNull()) {
        plainError(QStringLiteral("Не введена дата инъекции"));
        pgcStac->setCurrentWidget(tsCov);
        dteDateInj->setFocus();
        return;
    }
    // Date and scheme are the two values demanded here, and a scheme of spaces counts as missing.
    if (edShem->text().trimmed().isEmpty()) {
        plainError(QStringLiteral("Нет схемы"));
        edShem->setFocus();
        return;
    }
    // After a failed write the panel stays open and its action checked, so the entry can be
    // corrected and saved again.
    if (!writeCovid(false))
        return;
    closeCovPanel();
    updateActions();
}

void TStacionarFM::bCancelCovClick()
{
    if (acAddCov->isChecked())
        acAddCov->setChecked(false);
    else
        acEditCov->setChecked(false);
    ClientDataSet &cov = m_routines.Covid();
    // Cancel drops a new record and returns an existing one to its stored values. The bound fields
    // need no clearing of their own.
    if (editing(cov))
        cov.Cancel();
    pnlEdit->hide();
    updateActions();
}

void TStacionarFM::acDelCovExecute()
{
    ClientDataSet &cov = m_routines.Covid();
    if (cov.IsEmpty())
        return;
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить этот препарат?"),
                               platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
        != platform::ui::MessageButton::Yes)
        return;
    // The result is not needed: writeCovid passes on the error text to show, and the actions are
    // refreshed either way.
    writeCovid(true);
    updateActions();
}

// Returns whether the change was written. A deletion is handed over as a step, so it happens
// inside the guarded write. A save has its record in the dataset already through the bound fields
// and just applies it.
bool TStacionarFM::writeCovid(bool deleting)
{
    ClientDataSet &cov = m_routines.Covid();
    if (deleting)
        return kit::applyGuarded(cov, QStringLiteral("Ошибка при удалении препарата"), [&cov] { cov.Delete(); });
    return kit::applyKeepingTyped(cov, QStringLiteral("Ошибка при записи препарата"));
}
