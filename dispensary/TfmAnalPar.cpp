/*
 * Lets a user add, change and delete the parameters of one analysis through the shared cdsAPar
 * data set, which is expected to be open already. The grid and the boxes are bound to that data
 * set, and its state decides what is allowed: the handlers start an insert or an edit, and
 * UpdateActions unlocks the panel by asking Editing. From there bSaveClick checks, posts and
 * reopens the rows, while bCancelClick drops the change. The "ДЗ" box has a second role, because
 * edDZChange derives from it the result column that the parameter is bound to.
 */
#include "dispensary/TfmAnalPar.h"

#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "dispensary/AnalysisRoutines.h"
#include "dispensary/AnalysisWidgets.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
namespace kit = platform::ui::kit;

namespace {

const QString kNppIndex = QStringLiteral("NPPind");

// The parameters in their positions.
void orderByPosition(ClientDataSet &ds)
{
    // The check lets this run both when the window opens and after the reopening in bSaveClick,
    // whether or not the index is still there.
    if (!ds.IndexExists(kNppIndex))
        ds.AddIndex(kNppIndex, QStringLiteral("NPP"));
    ds.SetIndexName(kNppIndex);
}

} // namespace

TfmAnalPar::TfmAnalPar(int analysisCode, QWidget *parent) : kit::Window(parent), m_code(analysisCode)
{
    setObjectName(QStringLiteral("fmAnalPar"));
    setWindowTitle(QStringLiteral("Параметры анализа"));
    resize(760, 520);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    // The action is added to the window as well as to the bar, so its shortcut belongs to the
    // window and does not depend on the bar being visible.
    const auto action = [&](QAction *&a, const char *name, const QString &text, const QKeySequence &key) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        bar->addAction(a);
        addAction(a);
    };
    action(acAdd, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    action(acEdit, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    action(acDel, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    action(acExit, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    root->addWidget(bar);

    dbgAPar = new platform::ui::DataGrid(this);
    dbgAPar->setObjectName(QStringLiteral("dbgAPar"));
    dbgAPar->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgAPar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(dbgAPar, 1);

    pnEdit = new QWidget(this);
    pnEdit->setObjectName(QStringLiteral("pnEdit"));
    auto *grid = new QGridLayout(pnEdit);
    // Puts the caption in the given column and the box in the next one; a length of 0 sets no
    // limit. edName, given 1, 0 and 70, gets its caption in row 1, column 0 and its box in column
    // 1, for up to 70 characters.
    const auto box = [&](QLineEdit *&e, const char *name, const QString &caption, int row, int col,
                         int length = 0) {
        e = new QLineEdit(pnEdit);
        e->setObjectName(QString::fromLatin1(name));
        if (length > 0)
            e->setMaxLength(length);
        grid->addWidget(new QLabel(caption, pnEdit), row, col);
        grid->addWidget(e, row, col + 1);
    };
    box(edKodPan, "edKodPan", QStringLiteral("Код"), 0, 0);
    box(edNpp, "edNpp", QStringLiteral("№ п/п"), 0, 2);
    box(edNameField, "edNameField", QStringLiteral("Имя поля"), 0, 4);
    box(edName, "edName", QStringLiteral("Наименование параметра"), 1, 0, 70);
    box(edEdizm, "edEdizm", QStringLiteral("Ед. изм."), 1, 2, 15);
    box(edDZ, "edDZ", QStringLiteral("ДЗ"), 1, 4, 1);
    // The headings stand in columns 1 and 3, above the boxes whose captions are in columns 0 and
    // 2.
    grid->addWidget(new QLabel(QStringLiteral("Нижняя граница"), pnEdit), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Верхняя граница"), pnEdit), 2, 3);
    box(edNorm1N, "edNorm1N", QStringLiteral("М  Норма 1"), 3, 0);
    grid->addWidget(new QLabel(QString(), pnEdit), 3, 2);
    // An upper bound shares the caption of its row, so its box goes straight into column 3 without
    // the helper.
    edNorm1V = new QLineEdit(pnEdit);
    edNorm1V->setObjectName(QStringLiteral("edNorm1V"));
    grid->addWidget(edNorm1V, 3, 3);
    box(edNorm2N, "edNorm2N", QStringLiteral("Ж  Норма 2"), 4, 0);
    edNorm2V = new QLineEdit(pnEdit);
    edNorm2V->setObjectName(QStringLiteral("edNorm2V"));
    grid->addWidget(edNorm2V, 4, 3);
    cbSelectY = new QCheckBox(QStringLiteral("Выбор"), pnEdit);
    cbSelectY->setObjectName(QStringLiteral("cbSelectY"));
    grid->addWidget(cbSelectY, 5, 0);
    box(edSelectV, "edSelectV", QStringLiteral("Список"), 5, 2, 200);
    // The values of these two come from acAddExecute and edDZChange, so UpdateActions leaves them
    // out when it unlocks the other boxes.
    edKodPan->setReadOnly(true);
    edNameField->setReadOnly(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bSave = new QPushButton(QStringLiteral("Сохранить"), pnEdit);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), pnEdit);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    for (QPushButton *b : {bSave, bCancel}) {
        // An auto-default button of a dialog is pressed by Enter in a line edit, which would save
        // a half-filled parameter.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 6, 0, 1, 6);
    root->addWidget(pnEdit);

    // Without the data set the window still comes up, only with nothing bound; the handlers test
    // the pointer again for the same reason.
    if (ClientDataSet *ds = parameters()) {
        if (ds->Active())
            orderByPosition(*ds);
        dbgAPar->setDataSet(ds);
        using Column = platform::ui::DataSetGridModel::Column;
        dbgAPar->gridModel()->setColumns({
            Column{QStringLiteral("KOD_PAN"), QStringLiteral("Код")},
            Column{QStringLiteral("NPP"), QStringLiteral("№ п/п")},
            Column{QStringLiteral("NAME"), QStringLiteral("Название")},
            Column{QStringLiteral("EDIZM"), QStringLiteral("Ед.изм.")},
            Column{QStringLiteral("NORM1N"), QStringLiteral("Норма (нг)")},
            Column{QStringLiteral("NORM1V"), QStringLiteral("Норма (вг)")},
            Column{QStringLiteral("NORM2N"), QStringLiteral("Норма Ж (нг)")},
            Column{QStringLiteral("NORM2V"), QStringLiteral("Норма Ж (вг)")},
            Column{QStringLiteral("NAMEFIELD"), QStringLiteral("Имя поля")},
        });
        const std::pair<QLineEdit *, const char *> bound[] = {
            {edKodPan, "KOD_PAN"}, {edNpp, "NPP"},       {edName, "NAME"},         {edEdizm, "EDIZM"},
            {edNorm1N, "NORM1N"},  {edNorm1V, "NORM1V"}, {edNorm2N, "NORM2N"},     {edNorm2V, "NORM2V"},
            {edDZ, "DZ"},          {edSelectV, "SELECTV"}, {edNameField, "NAMEFIELD"}};
        for (const auto &[edit, field] : bound)
            FieldBinding::bind(edit, ds, QString::fromLatin1(field))->setWriteAtOnce(true);
        FieldBinding::bind(cbSelectY, ds, QStringLiteral("SELECTY"))->setWriteAtOnce(true);
        // Listening to the data set itself keeps the buttons right when its state or rows change
        // outside the handlers below.
        connect(ds, &ClientDataSet::stateChanged, this, &TfmAnalPar::UpdateActions);
        connect(ds, &ClientDataSet::dataSetChanged, this, &TfmAnalPar::UpdateActions);
    }
    // textEdited reports typing but not setText, so moving to another row does not start a search
    // for a column. acAddExecute has to call the handler itself.
    connect(edDZ, &QLineEdit::textEdited, this, &TfmAnalPar::edDZChange);
    connect(acAdd, &QAction::triggered, this, &TfmAnalPar::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmAnalPar::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfmAnalPar::acDelExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    connect(bSave, &QPushButton::clicked, this, &TfmAnalPar::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &TfmAnalPar::bCancelClick);
    // Esc while a parameter is edited cancels the edit, not the window.
    kit::onKey(this, Qt::Key_Escape, [this] {
        if (!Editing())
            return false;
        bCancelClick();
        return true;
    });
    UpdateActions();
}

// Looked up anew on each call and null when there is no data module, so callers test the result
// before use.
ClientDataSet *TfmAnalPar::parameters() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("cdsAPar")) : nullptr;
}

// A new row counts as being edited too: both Insert and Edit unlock the panel and block another
// add, edit or delete.
bool TfmAnalPar::Editing() const
{
    const ClientDataSet *ds = parameters();
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

// Adding needs the right and no open edit; changing and deleting also need a row. For an open but
// empty list a user with the right therefore finds "Добавить" enabled and the other two disabled.
void TfmAnalPar::UpdateActions()
{
    const ClientDataSet *ds = parameters();
    const bool rows = ds && ds->Active() && !ds->IsEmpty();
    const bool edit = CurrentUser.LAB_ANAL_EDIT;
    const bool editing = Editing();
    acAdd->setEnabled(edit && !editing);
    dbgAPar->setEnabled(edit);
    acEdit->setEnabled(rows && edit && !editing);
    acDel->setEnabled(rows && edit && !editing);
    for (QLineEdit *e : {edNpp, edName, edEdizm, edNorm1N, edNorm1V, edNorm2N, edNorm2V, edDZ, edSelectV})
        e->setReadOnly(!editing);
    cbSelectY->setEnabled(editing);
    bSave->setEnabled(editing);
    bCancel->setEnabled(editing);
}

void TfmAnalPar::Showing()
{
    // The flag keeps a later showing of the same window from starting another new parameter by
    // itself.
    if (m_started)
        return;
    m_started = true;
    const ClientDataSet *ds = parameters();
    if (ds && ds->Active() && ds->IsEmpty() && CurrentUser.LAB_ANAL_EDIT)
        acAddExecute();
}

void TfmAnalPar::acAddExecute()
{
    ClientDataSet *ds = parameters();
    if (!ds || !Datamod || !CurrentUser.LAB_ANAL_EDIT || Editing())
        return;
    try {
        // The generator also renumbers the analysis's parameters 10, 20, 30 …
        const auto key = Datamod->SQLConnection1.query(
            QStringLiteral("SELECT F_ID, F_KOD, F_NPP FROM ANALPAR_GEN_ID(?)"), {m_code});
        if (key.rows.isEmpty())
            return;
        ds->Append();
        ds->FieldByName(QStringLiteral("IDPAN")).SetValue(key.rows[0].at(0));
        ds->FieldByName(QStringLiteral("KOD_PAN")).SetValue(key.rows[0].at(1));
        ds->FieldByName(QStringLiteral("NPP")).SetValue(key.rows[0].at(2));
        ds->FieldByName(QStringLiteral("KOD_AN")).SetValue(m_code);
        ds->FieldByName(QStringLiteral("SELECTY")).SetValue(0);
        // A new parameter starts as numeric: with 3 in the box, edDZChange gives it a column of
        // the "N" kind.
        ds->FieldByName(QStringLiteral("DZ")).SetValue(3);
    } catch (const std::exception &e) {
        // An error after Append leaves a partly filled row, which is dropped; an error in the
        // query comes before any row is started.
        if (Editing())
            ds->Cancel();
        platform::ui::error(kit::messageText(e));
        return;
    }
    edDZChange();
    UpdateActions();
    edName->setFocus();
}

void TfmAnalPar::acEditExecute()
{
    ClientDataSet *ds = parameters();
    // The conditions of UpdateActions are tested again, so a direct call cannot open an edit on an
    // empty list or over another edit.
    if (!ds || ds->IsEmpty() || !CurrentUser.LAB_ANAL_EDIT || Editing())
        return;
    ds->Edit();
    UpdateActions();
    edName->setFocus();
}

void TfmAnalPar::acDelExecute()
{
    ClientDataSet *ds = parameters();
    if (!ds || ds->IsEmpty() || !CurrentUser.LAB_ANAL_EDIT || Editing())
        return;
    kit::applyGuarded(*ds, QStringLiteral("Ошибка при удалении параметра"), [ds] { ds->Delete(); });
    UpdateActions();
}

// Picks the result column from the kind of the parameter: an empty box means text, a whole number
// means numeric. With "2" typed, a row on "N5" keeps it, while a row on "C2" moves to a free "N"
// column.
void TfmAnalPar::edDZChange()
{
    ClientDataSet *ds = parameters();
    if (!ds || !Editing() || !Datamod)
        return;
    const QString text = edDZ->text().trimmed();
    if (!text.isEmpty() && !analyses::WholeNumber(text)) {
        platform::ui::error(QStringLiteral("Должно быть число"));
        // Focus is set from the event loop, after the current event has been handled, so that
        // handling cannot take it away again.
        QTimer::singleShot(0, edDZ, [this] { edDZ->setFocus(); });
        return;
    }
    const bool numeric = !text.isEmpty();
    platform::db::Field &column = ds->FieldByName(QStringLiteral("NAMEFIELD"));
    const QString current = column.AsString().trimmed().toUpper();
    // A column of the same kind stays: the results stored under it stay its own.
    if (!current.isEmpty() && current.startsWith(numeric ? QLatin1Char('N') : QLatin1Char('C')))
        return;
    QStringList taken;
    // The columns in use are read from the stored rows of the whole analysis. The row's own stored
    // column may be among them, which does no harm, as it is of the other kind once this point is
    // reached.
    const auto saved = Datamod->SQLConnection1.query(
        QStringLiteral("SELECT NAMEFIELD FROM ANALYSPAR WHERE KOD_AN = ? AND NAMEFIELD IS NOT NULL"), {m_code});
    for (const auto &row : saved.rows)
        taken << row.at(0).toString().trimmed();
    const auto free = analyses::FreeParameterColumn(numeric, taken);
    // With no column left the old value stays in NAMEFIELD and the user is sent back to the box.
    if (!free) {
        platform::ui::error(analyses::NoFreeColumnMessage(numeric));
        QTimer::singleShot(0, edDZ, [this] { edDZ->setFocus(); });
        return;
    }
    column.SetValue(*free);
}

void TfmAnalPar::bSaveClick()
{
    ClientDataSet *ds = parameters();
    if (!ds || !Editing())
        return;
    // A parameter that offers a choice must have a list to choose from; without the tick an empty
    // list is accepted.
    if (edSelectV->text().trimmed().isEmpty() && cbSelectY->isChecked()) {
        platform::ui::information(QStringLiteral("Не заданы значения для выбора"));
        edSelectV->setFocus();
        return;
    }
    if (edName->text().trimmed().isEmpty()) {
        platform::ui::information(QStringLiteral("Не задано наименование параметра"));
        edName->setFocus();
        return;
    }
    if (!kit::applyGuarded(*ds, QStringLiteral("Ошибка при сохранении параметра"), [ds] { ds->Post(); }))
        return;
    // Reading the rows again brings in the positions that the generator changed for the other
    // parameters. The order is then set anew, and the cursor ends on the first parameter, not on
    // the one just saved.
    ds->Close();
    ds->Open();
    orderByPosition(*ds);
    ds->First();
    UpdateActions();
}

void TfmAnalPar::bCancelClick()
{
    ClientDataSet *ds = parameters();
    // Calling this with no edit open changes no data and just refreshes the buttons.
    if (ds && Editing())
        ds->Cancel();
    UpdateActions();
}
