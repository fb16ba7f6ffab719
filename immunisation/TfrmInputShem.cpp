/*
 * Runs a modal editor for one user's input templates: a list of templates, the lines of the
 * current template, and boxes showing the current line. Scrolling the templates reopens the lines,
 * scrolling the lines refills the boxes, and a box changed by the user writes back into the line's
 * record. The work is done under one held transaction, which confirming commits and renews and
 * closing rolls back. The methods share two pieces of state: the grid last focused, which decides
 * what add and delete act on, and a flag raised while boxes are filled by code, so that filling is
 * not taken for editing.
 */
#include "immunisation/TfrmInputShem.h"

#include "core/TDatamod.h"
#include "immunisation/ImageColumn.h"
#include "immunisation/ImunBoxes.h"
#include "immunisation/ImunCardRoutines.h"
#include "platform/db/Errors.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;

namespace {

// Binds a data set to the shared connection and its query without opening it. Callers that pass
// false for readOnly also set the update table and key fields themselves, since edits to those
// lists are applied later.
void over(ClientDataSet &ds, const char *name, const QString &sql, bool readOnly = true)
{
    ds.setObjectName(QString::fromLatin1(name));
    ds.SetConnection(&Datamod->SQLConnection1);
    ds.SetCommandText(sql);
    ds.ReadOnly = readOnly;
}

ui::DataGrid *grid(QWidget *parent, const char *name)
{
    auto *g = new ui::DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                       | QAbstractItemView::AnyKeyPressed);
    return g;
}


} // namespace

TfrmInputShem::TfrmInputShem(QWidget *owner, int userKey) : QDialog(owner), m_user(userKey)
{
    // Must come first: both the transaction and over() dereference the data module.
    if (!Datamod)
        throw std::logic_error("no data module");
    setObjectName(QStringLiteral("frmInputShem"));
    setWindowTitle(QStringLiteral("Редактор шаблонов"));
    // Created before the first data set is opened, so that whatever the editor reads or writes
    // comes after it.
    m_transaction = std::make_unique<HeldTransaction>(Datamod->SQLConnection1);

    // AddClick goes to the last row to land on the template just added, so it relies on this order
    // and on new rows getting the highest key. The lines below follow the same rule.
    over(cdsTemplates, "cdsTemplates",
         QStringLiteral("select ID_IS,ID_USER, IS_USE, NAME from IMUN_INPUT_SHEM where ID_USER = :idu order by ID_IS"),
         false);
    cdsTemplates.UpdateTableName = QStringLiteral("IMUN_INPUT_SHEM");
    cdsTemplates.KeyFields = QStringLiteral("ID_IS");
    over(cdsLines, "cdsLines", QStringLiteral("select * from IMUN_INPUT_SHEM_ITM where ID_IS = :ID_IS order by ID_IS_ITM"),
         false);
    cdsLines.UpdateTableName = QStringLiteral("IMUN_INPUT_SHEM_ITM");
    cdsLines.KeyFields = QStringLiteral("ID_IS_ITM");
    // A refused row is skipped and its message kept instead of being shown at once. ConfirmClick
    // joins the kept messages, so two refused rows give one error with two lines and one rollback.
    for (ClientDataSet *ds : {&cdsTemplates, &cdsLines})
        ds->OnReconcileError = [this](ClientDataSet &, const platform::db::ReconcileError &e,
                                      platform::db::ReconcileAction &a) {
            m_refusals << e.message;
            a = platform::db::ReconcileAction::Skip;
        };
    over(cdsUnits, "cdsUnits", QStringLiteral("select IDIZ, NAME_IZM from IMUN_IZM"));
    over(cdsComplexes, "cdsComplexes", QStringLiteral("select IDI, NAME_IMUN from IMUN"));
    // The kinds belong to one complex and come in the order of its scheme. The :IDI parameter here
    // and in the next query is set by complexChosen().
    over(cdsKinds, "cdsKinds",
         QStringLiteral("select V.IDV, V.NAME_VID from IMUN_SHEM S join IMUN_VID V on V.IDV = S.ID_VID where S.IDI = :IDI "
                        "order by S.IMUN_POSITION"));
    over(cdsPreps, "cdsPreps", QStringLiteral("select * from IMUN_SELECT_ALL_PREP where IDI = :IDI"));

    QStyle *style = QApplication::style();
    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"));
    acDelete = ui::addWindowAction(this, "acDelete", QStringLiteral("Удалить"));
    acConfirm = ui::addWindowAction(this, "acConfirm", QStringLiteral("Подтвердить"));
    acClose = ui::addWindowAction(this, "acClose", QStringLiteral("Закрыть редактор"));
    acAdd->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    acDelete->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    acConfirm->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
    acClose->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
    connect(acAdd, &QAction::triggered, this, &TfrmInputShem::AddClick);
    connect(acDelete, &QAction::triggered, this, &TfrmInputShem::DeleteClick);
    connect(acConfirm, &QAction::triggered, this, &TfrmInputShem::ConfirmClick);
    connect(acClose, &QAction::triggered, this, &TfrmInputShem::CloseClick);
    auto *bar = new QToolBar(this);
    bar->addActions({acAdd, acDelete, acConfirm, acClose});

    auto *templates = new QGroupBox(QStringLiteral("Список схем"), this);
    grdTemplates = grid(templates, "grdTemplates");
    (new QVBoxLayout(templates))->addWidget(grdTemplates);
    auto *lines = new QGroupBox(QStringLiteral("Состав схемы"), this);
    grdLines = grid(lines, "grdLines");
    (new QVBoxLayout(lines))->addWidget(grdLines);
    const auto popup = [this](ui::DataGrid *g, const QString &add, const QString &remove) {
        g->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto *a = new QAction(add, g);
        auto *d = new QAction(remove, g);
        // The menu names a particular list, so its grid is made the focused one before the shared
        // command runs. Otherwise the command could act on the other list.
        connect(a, &QAction::triggered, this, [this, g] {
            m_focused = g;
            AddClick();
        });
        connect(d, &QAction::triggered, this, [this, g] {
            m_focused = g;
            DeleteClick();
        });
        g->addActions({a, d});
        // Lets eventFilter() note when this grid takes the focus, which is how the toolbar
        // commands find their list.
        g->installEventFilter(this);
    };
    popup(grdTemplates, QStringLiteral("Добавить схему"), QStringLiteral("Удалить схему"));
    popup(grdLines, QStringLiteral("Добавить описание"), QStringLiteral("Удалить описание"));

    auto *values = new QGroupBox(QStringLiteral("Значения"), this);
    cbComplex = new QComboBox(values);
    cbComplex->setObjectName(QStringLiteral("cbComplex"));
    cbKind = new QComboBox(values);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    deDate = new ui::NullableDateEdit(values);
    deDate->setObjectName(QStringLiteral("deDate"));
    cbPrep = new QComboBox(values);
    cbPrep->setObjectName(QStringLiteral("cbPrep"));
    cbUnit = new QComboBox(values);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    edDose = new NumberBox(QLatin1Char(','), false, values);
    edDose->setObjectName(QStringLiteral("edDose"));
    edSeria = new QLineEdit(values);
    edSeria->setObjectName(QStringLiteral("edSeria"));
    edSeria->setMaxLength(20);
    btnFill = new QPushButton(QStringLiteral("..."), values);
    btnFill->setObjectName(QStringLiteral("btnFill"));
    btnFill->setToolTip(QStringLiteral("Заполнить из справочника."));
    auto *prepRow = new QHBoxLayout;
    prepRow->addWidget(cbPrep, 1);
    prepRow->addWidget(btnFill);
    auto *form = new QFormLayout(values);
    form->addRow(QStringLiteral("Комплекс"), cbComplex);
    form->addRow(QStringLiteral("Вид"), cbKind);
    form->addRow(QStringLiteral("Дата прививки"), deDate);
    form->addRow(QStringLiteral("Препарат"), prepRow);
    form->addRow(QStringLiteral("Ед.изм."), cbUnit);
    form->addRow(QStringLiteral("Доза"), edDose);
    form->addRow(QStringLiteral("Серия"), edSeria);

    auto *body = new QHBoxLayout;
    body->addWidget(templates, 1);
    body->addWidget(lines, 1);
    body->addWidget(values, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(body);
    resize(900, 420);

    // showLine() also changes this box and then calls complexChosen(false) itself; the guard
    // leaves this path to the user's own choice.
    connect(cbComplex, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_showing)
            complexChosen(true);
    });
    // No guard is needed in these handlers, because setLineValue() returns at once while m_showing
    // is set.
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { setLineValue("IDV", ChosenKey(cbKind)); });
    connect(cbPrep, &QComboBox::currentIndexChanged, this, [this] { setLineValue("ID_PREP", ChosenKey(cbPrep)); });
    connect(cbUnit, &QComboBox::currentIndexChanged, this, [this] { setLineValue("ID_IZM", ChosenKey(cbUnit)); });
    connect(deDate, &ui::NullableDateEdit::valueChanged, this, [this] { setLineValue("DATE_IMUN", deDate->value()); });
    connect(edDose, &QLineEdit::textEdited, this, [this](const QString &t) {
        QString pointed = t.trimmed();
        pointed.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = pointed.toDouble(&ok);
        setLineValue("DOZA_PREP", ok ? QVariant(d) : QVariant());
    });
    // An emptied box is stored as NULL, not as an empty string.
    connect(edSeria, &QLineEdit::textEdited, this, [this](const QString &t) {
        setLineValue("PREP_SERIA", t.isEmpty() ? QVariant() : QVariant(t));
    });
    connect(btnFill, &QPushButton::clicked, this, &TfrmInputShem::FillClick);

    cdsTemplates.Params().ParamByName(QStringLiteral("idu")).Value = userKey;
    cdsTemplates.AfterScroll = [this](ClientDataSet &) { openLines(); };
    cdsLines.AfterScroll = [this](ClientDataSet &) { showLine(); };
    // The destructor does not run for an object whose constructor throws, so the transaction is
    // rolled back here before the error goes on to the caller.
    try {
        cdsUnits.Open();
        cdsComplexes.Open();
        cdsTemplates.Open();
        // Called directly so that the line list is opened even when the user has no templates and
        // there is nothing to scroll to.
        openLines();
    } catch (...) {
        m_transaction->Rollback();
        throw;
    }
    FillChoices(cbUnit, cdsUnits, "IDIZ", "NAME_IZM");
    FillChoices(cbComplex, cdsComplexes, "IDI", "NAME_IMUN");
    // Columns and delegates are set through the grid's model, which is used only once the data set
    // is attached.
    grdTemplates->setDataSet(&cdsTemplates);
    grdTemplates->gridModel()->setColumns({GridColumn("IS_USE", "*", true), GridColumn("NAME", "Наименование", true)});
    // IS_USE decides whether a template's lines are offered on the card: the query of the card's
    // template panel takes those with the value 1.
    UseColumn = new ImageColumn({{QStringLiteral("0"), QStringLiteral("Не использовать."),
                                  style->standardIcon(QStyle::SP_DialogNoButton)},
                                 {QStringLiteral("1"), QStringLiteral("Использовать."),
                                  style->standardIcon(QStyle::SP_DialogYesButton)}},
                                {QString(), QStringLiteral("Не использовать."), QIcon()}, true, this);
    grdTemplates->setItemDelegateForColumn(grdTemplates->gridModel()->modelColumn(QStringLiteral("IS_USE")), UseColumn);
    grdLines->setDataSet(&cdsLines);
    grdLines->gridModel()->setColumns({GridColumn("NAME", "Наименование", true)});
    // Names of at most 30 characters, templates and lines alike.
    grdTemplates->setItemDelegateForColumn(grdTemplates->gridModel()->modelColumn(QStringLiteral("NAME")),
                                           new TextColumn(30, this));
    grdLines->setItemDelegateForColumn(grdLines->gridModel()->modelColumn(QStringLiteral("NAME")), new TextColumn(30, this));
    showLine();
}

// Covers an editor destroyed without CloseClick(). After CloseClick() this is a second rollback on
// the same object, so Rollback() has to accept being called with no transaction running.
TfrmInputShem::~TfrmInputShem()
{
    m_transaction->Rollback();
}

// The caller owns the result and must be ready for an exception from the constructor.
TfrmInputShem *TfrmInputShem::CreateEditor(QWidget *owner, int userKey)
{
    return new TfrmInputShem(owner, userKey);
}

// The note is kept when the focus moves on to a value box, so a command still acts on the grid
// used last. The event is passed on, as the grid needs it too.
bool TfrmInputShem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *g = qobject_cast<ui::DataGrid *>(watched))
            m_focused = g;
    return QDialog::eventFilter(watched, event);
}

// Enter confirms and is not passed on, because QDialog would answer it by pressing its default
// button. Escape does go on to QDialog, which calls reject() and so ends in CloseClick().
void TfrmInputShem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ConfirmClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reloads the lines for the current template; runs on each scroll of the template list and after
// templates or lines are added or removed.
void TfrmInputShem::openLines()
{
    try {
        // Edits made to the lines of the template being left are sent before the list is closed
        // and read again.
        applyPending(cdsLines);
        cdsLines.Close();
        // Without a current template the key is -1, which is meant to match no lines and leave an
        // open, empty list.
        cdsLines.Params().ParamByName(QStringLiteral("ID_IS")).Value =
            cdsTemplates.Active() && !cdsTemplates.IsEmpty() ? cdsTemplates.FieldValue(QStringLiteral("ID_IS"))
                                                             : QVariant(-1);
        cdsLines.Open();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
    // Also reached after a failure, so that boxes do not go on showing a line that is no longer
    // loaded.
    showLine();
}

// The boxes of "Значения" show the current line.
void TfrmInputShem::showLine()
{
    if (!cbComplex)
        return;
    // Selecting keys and setting the date emit the same signals as a user's change; the flag keeps
    // these from being written into the record.
    m_showing = true;
    const bool line = cdsLines.Active() && !cdsLines.IsEmpty();
    const auto value = [this, line](const char *field) {
        return line ? cdsLines.FieldValue(QString::fromLatin1(field)) : QVariant();
    };
    // The complex goes first because the kinds and preparations depend on it: complexChosen()
    // refills both lists, and only then can the line's own keys be found in them.
    ChooseKey(cbComplex, value("IDI"));
    complexChosen(false);
    ChooseKey(cbKind, value("IDV"));
    ChooseKey(cbPrep, value("ID_PREP"));
    ChooseKey(cbUnit, value("ID_IZM"));
    deDate->setValue(value("DATE_IMUN"));
    edDose->setText(DecimalText(value("DOZA_PREP")));
    edSeria->setText(value("PREP_SERIA").toString());
    for (QWidget *w : {static_cast<QWidget *>(cbComplex), static_cast<QWidget *>(cbKind), static_cast<QWidget *>(cbPrep),
                       static_cast<QWidget *>(cbUnit), static_cast<QWidget *>(deDate), static_cast<QWidget *>(edDose),
                       static_cast<QWidget *>(edSeria), static_cast<QWidget *>(btnFill)})
        w->setEnabled(line);
    m_showing = false;
}

// Writes one box into the current line. The first change puts the record into editing and later
// ones join the same edit; nothing is posted here, which is left to applyPending() in openLines(),
// AddClick() and ConfirmClick().
void TfrmInputShem::setLineValue(const char *field, const QVariant &value)
{
    if (m_showing || !cdsLines.Active() || cdsLines.IsEmpty())
        return;
    try {
        if (cdsLines.State() == DataSetState::Browse)
            cdsLines.Edit();
        cdsLines.FieldByName(QString::fromLatin1(field)).SetValue(value);
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmInputShem::complexChosen(bool fromUser)
{
    const QVariant complex = ChosenKey(cbComplex);
    // Closed first, so that with no complex chosen, or after a failed query, the boxes are
    // refilled from closed lists and do not keep the choices of the former complex.
    cdsKinds.Close();
    cdsPreps.Close();
    if (!complex.isNull()) {
        try {
            cdsKinds.Params().ParamByName(QStringLiteral("IDI")).Value = complex;
            cdsPreps.Params().ParamByName(QStringLiteral("IDI")).Value = complex;
            cdsKinds.Open();
            cdsPreps.Open();
        } catch (const std::exception &) {
            // The lists stay closed.
        }
    }
    // The former value is put back rather than false, because showLine() calls this with the flag
    // already raised and still has boxes to fill afterwards.
    const bool showing = m_showing;
    m_showing = true;
    FillChoices(cbKind, cdsKinds, "IDV", "NAME_VID");
    FillChoices(cbPrep, cdsPreps, "IDPR", "NAME_PREP");
    m_showing = showing;
    if (fromUser)
        setLineValue("IDI", complex);
}

// Copies dose, unit and series from the chosen preparation into the line. setText() emits no
// textEdited, so dose and series are written explicitly; the unit is written by its box's own
// change signal.
void TfrmInputShem::FillClick()
{
    const QVariant prep = ChosenKey(cbPrep);
    if (prep.isNull() || !cdsPreps.Active() || !cdsPreps.Locate(QStringLiteral("IDPR"), prep))
        return;
    edDose->setText(DecimalText(cdsPreps.FieldValue(QStringLiteral("DOZA"))));
    setLineValue("DOZA_PREP", cdsPreps.FieldValue(QStringLiteral("DOZA")));
    ChooseKey(cbUnit, cdsPreps.FieldValue(QStringLiteral("ID_IZM")));
    edSeria->setText(cdsPreps.FieldByName(QStringLiteral("SERIA")).AsString());
    setLineValue("PREP_SERIA", cdsPreps.FieldValue(QStringLiteral("SERIA")));
}

void TfrmInputShem::AddClick()
{
    try {
        if (m_focused == grdTemplates) {
            // Pending edits are sent before the list is closed. The new row is inserted by a
            // routine outside the data set, so it shows up only after reopening.
            applyPending(cdsTemplates);
            ImunCardRoutines(*Datamod).AddTemplate(m_user);
            cdsTemplates.Close();
            cdsTemplates.Open();
            cdsTemplates.Last();
        } else if (m_focused == grdLines) {
            // A line needs a template to belong to.
            if (!cdsTemplates.Active() || cdsTemplates.IsEmpty())
                return;
            applyPending(cdsLines);
            ImunCardRoutines(*Datamod).AddTemplateLine(cdsTemplates.FieldByName(QStringLiteral("ID_IS")).AsInteger());
            openLines();
            cdsLines.Last();
        }
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmInputShem::DeleteClick()
{
    ClientDataSet *list = m_focused == grdTemplates ? &cdsTemplates : m_focused == grdLines ? &cdsLines : nullptr;
    if (!list || !list->Active() || list->IsEmpty())
        return;
    try {
        list->Delete();
        list->ApplyUpdates(-1);
        // Another template is current now, or none, so the lines are read again for it.
        if (list == &cdsTemplates)
            openLines();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

// Used after a rollback, when the loaded rows may no longer match the tables. Both lists are
// closed without applying, lines first, so that openLines() finds no edits to send.
void TfrmInputShem::reopenAll()
{
    try {
        cdsLines.Close();
        cdsTemplates.Close();
        cdsTemplates.Open();
        openLines();
    } catch (const std::exception &e) {
        ui::kit::showError(QString(), e);
    }
}

void TfrmInputShem::ConfirmClick()
{
    // Taking the focus from an open cell editor makes it hand its text to the data set before the
    // edits are applied. It also makes the templates the focused list for the next command.
    grdTemplates->setFocus();
    // Drops messages left from earlier updates, which would otherwise make this confirm fail.
    m_refusals.clear();
    try {
        // Templates go before lines, as a line refers to its template.
        applyPending(cdsTemplates);
        applyPending(cdsLines);
        // A refused row does not throw by itself. Raising the error here skips the commit, so one
        // refused row out of three means that none of the three is kept.
        if (!m_refusals.isEmpty())
            throw platform::db::Error(platform::db::ErrorKind::Database, m_refusals.join(QLatin1Char('\n')));
        m_transaction->Commit();
        // The editor stays open after a confirm, so further work needs a new transaction.
        m_transaction->Start();
    } catch (const std::exception &e) {
        // Everything since the last confirm is undone; the user is told why.
        m_transaction->Rollback();
        ui::kit::showError(QString(), e);
        try {
            m_transaction->Start();
        } catch (const std::exception &) {
        }
        reopenAll();
    }
}

void TfrmInputShem::CloseClick()
{
    m_transaction->Rollback();
    for (ClientDataSet *ds : {&cdsTemplates, &cdsLines, &cdsUnits, &cdsComplexes})
        ds->Close();
    // The base method is named explicitly: reject() is overridden to call CloseClick(), and
    // calling it here would recurse without end.
    QDialog::reject();
}
