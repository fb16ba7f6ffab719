/*
 * Keeps the list of faculties and lets a caller pick one. TfmFakult shows the data module's cdsFak
 * in a grid, and TfmInputFak is the card for a new or changed row. Adding, changing and deleting
 * go to the database first and are then repeated in the local row, so the grid needs no reload; an
 * import reads the list again. PrepareGrid must run before the window is shown, because
 * FormActivate stops at a closed dataset. The window puts its own AfterScroll handler on cdsFak to
 * keep the institution's name in the status bar, and takes it off while the card or an import
 * runs.
 */
#include "classifiers/TfmFakult.h"

#include "classifiers/TfmVUZ.h"
#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include <QCursor>
#include "platform/ui/kit/WaitCursor.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");

// Accepts the text only if, once trimmed, all of it is an int: " 12 " gives 12, while "12a", an
// empty text and a number too big for int give nullopt. The caller decides what that means: 0,
// null or no filter.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The institution's name by its code, from the institutions list.
std::optional<QString> institutionName(int code)
{
    ClientDataSet *vuz = Datamod ? Datamod->dataSet(QStringLiteral("FcdsVUZ")) : nullptr;
    if (!vuz)
        return std::nullopt;
    // The list is opened on demand, so this function can throw as well as return nullopt for an
    // unknown code.
    if (!vuz->Active())
        vuz->Open();
    const QVariant name = vuz->Lookup(QStringLiteral("KOD"), code, QStringLiteral("NAME"));
    if (name.isNull() || !name.isValid())
        return std::nullopt;
    return name.toString();
}

} // namespace

// ---- The faculty card --------------------------------------------------------

TfmInputFak::TfmInputFak(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmInputFak"));
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    const auto line = [&](QLineEdit *&e, const char *name) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    laName = new QLabel(QStringLiteral("Название"), this);
    grid->addWidget(laName, 0, 0);
    grid->addWidget(line(edName, "edName"), 0, 1, 1, 2);
    // The import cuts names to the same 30 characters.
    edName->setMaxLength(30);
    pnlOld = new QWidget(this);
    pnlOld->setObjectName(QStringLiteral("pnlOld"));
    auto *old = new QHBoxLayout(pnlOld);
    old->setContentsMargins(0, 0, 0, 0);
    old->addWidget(new QLabel(QStringLiteral("Старое название"), pnlOld));
    laOldName = new QLabel(pnlOld);
    laOldName->setObjectName(QStringLiteral("laOldName"));
    old->addWidget(laOldName, 1);
    grid->addWidget(pnlOld, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Код"), this), 2, 0);
    grid->addWidget(line(edKod, "edKod"), 2, 1);
    edKod->setMaxLength(10);
    grid->addWidget(new QLabel(QStringLiteral("Участок"), this), 3, 0);
    grid->addWidget(line(edDist, "edDist"), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("ВУЗ"), this), 4, 0);
    grid->addWidget(line(edVuz, "edVuz"), 4, 1);
    laVuzName = new QLabel(this);
    laVuzName->setObjectName(QStringLiteral("laVuzName"));
    grid->addWidget(laVuzName, 4, 2);
    root->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    kit::markWindowCancel(bCancel);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    root->addLayout(buttons);

    // textEdited is emitted for typing but not for setText, so filling the card does not count as
    // an edit. For the same reason Pick below has to call UpdateSave itself.
    for (QLineEdit *e : {edName, edKod, edVuz})
        connect(e, &QLineEdit::textEdited, this, &TfmInputFak::textChanged);
    // The district is tracked by a flag, not compared with its first value, so typing the old
    // number back still counts as a change.
    connect(edDist, &QLineEdit::textEdited, this, [this] {
        m_distEdited = true;
        UpdateSave();
    });
    // Leaving the box runs the same check that bSaveClick repeats. Pick takes code and name from
    // one row, so it needs no lookup.
    auto *vuz = new kit::CodedField(edVuz, laVuzName);
    vuz->Check = [this] { return edVuzExit(); };
    vuz->Next = [this] { return bSave; };
    vuz->Pick = [this] {
        if (const auto row = PickInstitution(this)) {
            edVuz->setText(row->code);
            laVuzName->setText(row->name);
            UpdateSave();
        }
    };
    // Enter walks through name, code, district and institution; from there the coded field leads
    // to the save button.
    const std::pair<QWidget *, QWidget *> order[] = {{edName, edKod}, {edKod, edDist}, {edDist, edVuz}};
    // The init-capture copies the pointer, since a structured binding cannot portably be captured
    // by name in C++17.
    for (const auto &[from, to] : order)
        kit::onEnter(from, [to = to] { return kit::EnterOrder::moveTo(to); });
    connect(bSave, &QPushButton::clicked, this, &TfmInputFak::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs the card. The reference arguments carry the starting values in and the result out, and stay
// untouched on cancel. An empty oldName means a new record and hides the old name panel. For
// institution and district 0 means none, in both directions. AddMode must be set before the call.
bool TfmInputFak::Execute(const QString &oldName, QString &code, int &institution, int &district, QString &newName)
{
    m_filling = true;
    const bool change = !oldName.isEmpty();
    laName->setText(change ? QStringLiteral("Новое название") : QStringLiteral("Название"));
    edName->setText(oldName);
    laOldName->setText(oldName);
    pnlOld->setVisible(change);
    // With the old name panel hidden the card needs less height.
    if (!change)
        adjustSize();
    edKod->setText(code);
    edVuz->clear();
    laVuzName->clear();
    edDist->setText(district > 0 ? QString::number(district) : QString());
    if (institution > 0) {
        edVuz->setText(QString::number(institution));
        // A stored code that the list no longer has is shown with this note; edVuzExit then
        // refuses to save it until it is changed or cleared.
        laVuzName->setText(institutionName(institution).value_or(QStringLiteral("Код не найден в справочнике")));
    }
    // Taken from the boxes and not from the arguments, because setText cuts a text to the box's
    // maximum length. Compared with the uncut name, an untouched box would look edited.
    if (!AddMode) {
        m_openName = edName->text();
        m_openCode = edKod->text();
        m_openVuz = edVuz->text();
    }
    m_distEdited = false;
    m_filling = false;
    // A change may be saved straight away; a new record must first get its name and code.
    bSave->setEnabled(change);
    if (exec() != QDialog::Accepted)
        return false;
    newName = edName->text();
    code = edKod->text().trimmed();
    institution = wholeNumber(edVuz->text()).value_or(0);
    district = wholeNumber(edDist->text()).value_or(0);
    return true;
}

void TfmInputFak::textChanged()
{
    if (m_filling)
        return;
    if (!edName->text().trimmed().isEmpty()) {
        if (!edVuz->text().trimmed().isEmpty() && !wholeNumber(edVuz->text())) {
            platform::ui::error(QStringLiteral("Код должен быть числом"), kMessageCaption);
            return;
        }
        // The default button follows the name box: save while there is a name, cancel while it is
        // blank.
        bSave->setDefault(true);
    } else {
        bCancel->setDefault(true);
    }
    UpdateSave();
}

void TfmInputFak::UpdateSave()
{
    // Institution and district are optional, so only name and code count as required.
    const bool filled = !edName->text().trimmed().isEmpty() && !edKod->text().trimmed().isEmpty();
    if (AddMode) {
        bSave->setEnabled(filled);
        return;
    }
    // Code and institution are compared without regard to case, the name exactly: changing code
    // "a1" to "A1" is no difference, changing "Law" to "LAW" in the name is.
    const bool differs = edName->text() != m_openName
        || edKod->text().compare(m_openCode, Qt::CaseInsensitive) != 0
        || edVuz->text().compare(m_openVuz, Qt::CaseInsensitive) != 0;
    bSave->setEnabled(m_distEdited || (filled && differs));
}

// Tells whether the institution box may be left. A blank box passes; text that is not a number is
// wiped and passes as blank; a number missing from the list is refused. After a true result the
// box is therefore either empty or holds a code from the list.
bool TfmInputFak::edVuzExit()
{
    const QString text = edVuz->text().trimmed();
    if (text.isEmpty()) {
        laVuzName->clear();
        return true;
    }
    const auto code = wholeNumber(text);
    if (!code) {
        edVuz->clear();
        laVuzName->clear();
        return true;
    }
    const auto name = institutionName(*code);
    if (!name) {
        platform::ui::error(QStringLiteral("Код ВУЗа не найден в справочнике"), kMessageCaption);
        return false;
    }
    laVuzName->setText(*name);
    return true;
}

void TfmInputFak::bSaveClick()
{
    if (!bSave->isEnabled())
        return;
    const QString code = edKod->text().trimmed();
    // Codes must be unique after trimming and without regard to case, so "a1 " clashes with "A1".
    // In a change the record's own entry, at CurrentIndex, is skipped, or it would clash with
    // itself. The codes are those card() read just before the card opened.
    for (int i = 0; i < Codes.size(); ++i)
        if ((AddMode || i != CurrentIndex) && Codes[i].trimmed().compare(code, Qt::CaseInsensitive) == 0) {
            platform::ui::information(QStringLiteral("Найдена запись с таким же кодом"));
            edKod->setFocus();
            return;
        }
    // Checked once more, so that a code refused on leaving the box is not saved by a click on the
    // button.
    if (!edVuzExit())
        return;
    accept();
}

// ---- The faculties window ----------------------------------------------------

TfmFakult::TfmFakult(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFakult"));
    setWindowTitle(QStringLiteral("Факультеты"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    const auto action = [&](QAction *&a, const char *name, const QString &text) {
        a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
    };
    action(acAdd, "acAdd", QStringLiteral("Добавить"));
    action(acEdit, "acEdit", QStringLiteral("Изменить"));
    action(acDel, "acDel", QStringLiteral("Удалить"));
    action(acFind, "acFind", QStringLiteral("Найти"));
    action(acFilter, "acFilter", QStringLiteral("Фильтр по региону"));
    action(acFilterOnOff, "acFilterOnOff", QStringLiteral("Фильтр"));
    acFilterOnOff->setCheckable(true);
    acFilterOnOff->setToolTip(QStringLiteral("Включить фильтр"));
    action(acImport, "acImport", QStringLiteral("Импорт из MS Excel"));
    // The separator is named so that FormActivate can find it and hide it together with acSelect.
    bar->addSeparator()->setObjectName(QStringLiteral("sepSelect"));
    action(acSelect, "acSelect", QStringLiteral("Выбрать"));
    action(acExit, "acExit", QStringLiteral("Выход"));
    root->addWidget(bar);
    dbgFak = new platform::ui::DataGrid(this);
    dbgFak->setObjectName(QStringLiteral("dbgFak"));
    dbgFak->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgFak->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(dbgFak, 1);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    root->addWidget(StatusBar1);

    connect(acAdd, &QAction::triggered, this, &TfmFakult::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmFakult::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfmFakult::acDelExecute);
    connect(acFind, &QAction::triggered, this, &TfmFakult::acFindExecute);
    connect(acFilter, &QAction::triggered, this, &TfmFakult::acFilterExecute);
    connect(acFilterOnOff, &QAction::triggered, this, &TfmFakult::acFilterOnOffExecute);
    connect(acImport, &QAction::triggered, this, &TfmFakult::acImportExecute);
    connect(acSelect, &QAction::triggered, this, &TfmFakult::acSelectExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    kit::onEnter(dbgFak, [this] {
        acSelectExecute();
        return true;
    });
    // OpenedFromMenu is read at the time of the click, because ShowFaculties sets it only after
    // the constructor has run.
    connect(dbgFak, &QAbstractItemView::doubleClicked, this, [this] {
        if (!OpenedFromMenu)
            acSelectExecute();
    });
    resize(560, 420);
}

// The dataset belongs to the data module and outlives the window, while the handler holds this
// window's pointer. Left in place, it would be called for a destroyed window on the next move
// through the list.
TfmFakult::~TfmFakult()
{
    hookScroll(false);
}

ClientDataSet *TfmFakult::faculties() const
{
    return Datamod ? Datamod->dataSet(QStringLiteral("cdsFak")) : nullptr;
}

// Puts the window's handler on cdsFak, keeping the previous one, or gives the previous one back
// and empties m_oldScroll. The calls must alternate: a second call with true would save the
// window's own handler as the old one, and it could then no longer be taken off.
void TfmFakult::hookScroll(bool on)
{
    ClientDataSet *ds = faculties();
    if (!ds)
        return;
    if (on) {
        m_oldScroll = ds->AfterScroll;
        ds->AfterScroll = [this](ClientDataSet &) { ShowInstitution(); };
    } else if (m_oldScroll || ds->AfterScroll) {
        ds->AfterScroll = std::exchange(m_oldScroll, {});
    }
}

// Reads both lists afresh and binds the grid. It also serves to reload after an import. The
// handler must be off on entry, since a successful run hooks it.
void TfmFakult::PrepareGrid()
{
    ClientDataSet *ds = faculties();
    if (!ds)
        return;
    try {
        // The institutions are reread as well, because the status bar and the card take names from
        // this list.
        if (ClientDataSet *vuz = Datamod->dataSet(QStringLiteral("FcdsVUZ"))) {
            vuz->Close();
            vuz->Open();
        }
        // Closed first, because the parameter takes effect on the next Open.
        ds->Close();
        ds->SetIndexName(QString());
        ds->Params()[0].SetAsInteger(0);
        ds->Open();
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
        return;
    }
    // Hooked only now, so the handler does not run during the Close and Open above; after a
    // failure it is not hooked at all.
    hookScroll(true);
    dbgFak->setDataSet(ds);
    const QFontMetrics m = dbgFak->fontMetrics();
    // Widths are measured in the grid's own font, so "GGGGGG" makes a column as wide as six such
    // letters and follows a change of font.
    const auto column = [&](const char *field, const QString &title, const char *widthText) {
        platform::ui::DataSetGridModel::Column c;
        c.fieldName = QString::fromLatin1(field);
        c.title = title;
        c.width = m.horizontalAdvance(QString::fromLatin1(widthText));
        return c;
    };
    dbgFak->gridModel()->setColumns({column("F_KOD", QStringLiteral("Код"), "GGGGGG"),
                                     column("F_NAME", QStringLiteral("Название"), "GGGGGGGGGGGGGGGGGG"),
                                     column("F_VUZ", QStringLiteral("ВУЗ"), "GGGG"),
                                     column("F_UCH", QStringLiteral("Участок"), "GGGGGGG")});
    dbgFak->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void TfmFakult::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sets the window up; later ones would put VuzFilter back over a filter
    // the user has chosen since.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfmFakult::FormActivate()
{
    // The card calls the faculty by its own caption ("Факультет", "Группа" ...).
    if (const QString title = currentPatient().Titles().faculty; !title.isEmpty())
        setWindowTitle(title);
    // Opened from the menu, the window is for keeping the list, so there is nothing to select for.
    acSelect->setVisible(!OpenedFromMenu);
    if (QAction *sep = findChild<QAction *>(QStringLiteral("sepSelect")))
        sep->setVisible(!OpenedFromMenu);
    ClientDataSet *ds = faculties();
    // PrepareGrid has already reported why the dataset is not open.
    if (!ds || !ds->Active())
        return;
    // The filter is a client-dataset expression: only a whole number goes in.
    if (const auto code = wholeNumber(VuzFilter); code && !VuzFilter.trimmed().isEmpty())
        setFilter(*code);
    else {
        // cdsFak outlives the window, so a filter from an earlier one may still be set.
        ds->SetFiltered(false);
        ds->SetFilter(QString());
        acFilterOnOff->setChecked(false);
    }
    if (OpenedFromMenu)
        ds->First();
    ShowInstitution();
    UpdateActions();
}

// Narrows the list to one institution: 12 gives the expression "F_VUZ = 12". Taking an int keeps
// free text out of the expression. The dataset is not tested here, so callers must have done it.
void TfmFakult::setFilter(int institution)
{
    ClientDataSet *ds = faculties();
    ds->SetFilter(QStringLiteral("F_VUZ = ") + QString::number(institution));
    ds->SetFiltered(true);
    const QSignalBlocker quiet(acFilterOnOff);
    acFilterOnOff->setChecked(true);
    acFilterOnOff->setToolTip(QStringLiteral("Отключить фильтр"));
    // Filtering can change the current row, so the status bar and the commands are brought up to
    // date.
    ShowInstitution();
    UpdateActions();
}

// Shows the current faculty's institution. It runs as the scroll handler and is also called
// directly after changes to the rows or the filter. Without a row the bar is cleared; a row
// without an institution, and a code the list does not have, each get a text of their own.
void TfmFakult::ShowInstitution()
{
    ClientDataSet *ds = faculties();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        StatusBar1->clear();
        return;
    }
    const int vuz = ds->FieldByName(QStringLiteral("F_VUZ")).AsInteger();
    if (vuz <= 0) {
        StatusBar1->setText(QStringLiteral("Не определена"));
        return;
    }
    // Opening the institutions list can fail. The exception is stopped here, because it would
    // otherwise travel out through the dataset's scroll event.
    try {
        StatusBar1->setText(institutionName(vuz).value_or(QStringLiteral("Код не найден в справочнике ВУЗов")));
    } catch (const std::exception &) {
        StatusBar1->setText(QStringLiteral("Код не найден в справочнике ВУЗов"));
    }
}

// Runs the card for a new or an existing faculty; the reference arguments bring the typed values
// back. False means the user cancelled.
bool TfmFakult::card(bool add, int id, QString &code, QString &name, int &institution, int &district)
{
    TfmInputFak fm(this);
    fm.AddMode = add;
    fm.setWindowTitle(add ? QStringLiteral("Новая запись") : QStringLiteral("Изменение названия факультета"));
    // The codes come from the table and not from cdsFak, so a duplicate is found even when the
    // filter hides its row.
    const auto all = Datamod->SQLConnection1.query(QStringLiteral("SELECT ID, KOD, NAME FROM FAKULT ORDER BY VUZ, ID"));
    for (int i = 0; i < all.rows.size(); ++i) {
        fm.Codes << all.rows[i][1].toString();
        fm.Names << all.rows[i][2].toString().toUpper();
        // Codes is filled in the order of the rows, so the row number is also the index of the
        // record's own code.
        if (!add && all.rows[i][0].toInt() == id)
            fm.CurrentIndex = i;
    }
    // The window's handler stays off while the card is open.
    hookScroll(false);
    // The destructor puts the handler back on every way out: save, cancel or exception. It is
    // created after the query, so a failed query leaves the handler as it was.
    struct Rehook
    {
        TfmFakult *w;
        ~Rehook() { w->hookScroll(true); }
    } rehook{this};
    // An empty old name is what makes Execute show the card for a new record.
    return fm.Execute(add ? QString() : name, code, institution, district, name);
}

void TfmFakult::acAddExecute()
{
    ClientDataSet *ds = faculties();
    if (!ds || !ds->Active() || !acAdd->isEnabled())
        return;
    try {
        // The card starts with the current row's institution and district, which saves typing when
        // several faculties of one institution are entered.
        const bool empty = ds->IsEmpty();
        int institution = empty ? 0 : ds->FieldByName(QStringLiteral("F_VUZ")).AsInteger();
        int district = empty ? 0 : ds->FieldByName(QStringLiteral("F_UCH")).AsInteger();
        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDFak"));
        gen->ExecProc();
        // The ID is drawn before the card opens, so a cancelled card leaves a number unused.
        const int id = gen->ParamByName(QStringLiteral("ID")).AsInteger();
        QString code, name;
        if (!card(true, 0, code, name, institution, district))
            return;
        // The database comes first: if the insert is refused, the local list stays as it was.
        if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).InsertFaculty(id, code, name, institution, district)))
            return;
        ds->Append();
        ds->FieldByName(QStringLiteral("F_ID")).SetAsInteger(id);
        ds->FieldByName(QStringLiteral("F_KOD")).SetAsString(code);
        ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(name);
        // The card's 0 for none becomes null in the row.
        ds->FieldByName(QStringLiteral("F_VUZ")).SetValue(institution > 0 ? QVariant(institution) : QVariant());
        ds->FieldByName(QStringLiteral("F_UCH")).SetValue(district > 0 ? QVariant(district) : QVariant());
        ds->Post();
        // The row is in the database already, so it must not stay in the change log as a pending
        // insert.
        ds->MergeChangeLog();
        ShowInstitution();
    } catch (const std::exception &e) {
        // An error between Append and Post would otherwise leave a half-filled row in the grid.
        if (ds->State() == platform::db::DataSetState::Insert)
            ds->Cancel();
        kit::showError(QStringLiteral("Ошибка при добавлении эл-та списка"), e,
                       {QStringLiteral("\r"), QStringLiteral("\r")}, platform::ui::kErrorCaption);
    }
    UpdateActions();
}

void TfmFakult::acEditExecute()
{
    ClientDataSet *ds = faculties();
    if (!ds || !ds->Active() || ds->IsEmpty() || !acEdit->isEnabled())
        return;
    try {
        const int id = ds->FieldByName(QStringLiteral("F_ID")).AsInteger();
        QString code = ds->FieldByName(QStringLiteral("F_KOD")).AsString();
        QString name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
        int institution = ds->FieldByName(QStringLiteral("F_VUZ")).AsInteger();
        int district = ds->FieldByName(QStringLiteral("F_UCH")).AsInteger();
        // The faculty as the list read it; a refused save brings the card
        // back with what was typed.
        const auto read = [ds](const char *field) { return ds->FieldByName(QString::fromLatin1(field)).OldValue(); };
        // Collected once, before the loop, from OldValue. Each further attempt is thus compared
        // with the row as it was read, not with what the user has typed.
        const ReferenceRoutines::RowAsRead asRead{{QStringLiteral("KOD"), read("F_KOD")},
                                                  {QStringLiteral("NAME"), read("F_NAME")},
                                                  {QStringLiteral("VUZ"), read("F_VUZ")},
                                                  {QStringLiteral("UCH"), read("F_UCH")}};
        // Cancel leaves the method, a successful write ends the loop, and a refused one opens the
        // card again. card() reads the codes anew each time, so the duplicate check also sees
        // codes added in the meantime.
        for (;;) {
            if (!card(false, id, code, name, institution, district))
                return;
            if (routines::ShowWriteError(
                    ReferenceRoutines(*Datamod).UpdateFaculty(id, code, name, institution, district, asRead)))
                break;
        }
        ds->Edit();
        ds->FieldByName(QStringLiteral("F_KOD")).SetAsString(code);
        ds->FieldByName(QStringLiteral("F_NAME")).SetAsString(name);
        ds->FieldByName(QStringLiteral("F_VUZ")).SetValue(institution > 0 ? QVariant(institution) : QVariant());
        ds->FieldByName(QStringLiteral("F_UCH")).SetValue(district);
        ds->Post();
        ds->MergeChangeLog();
        ShowInstitution();
    } catch (const std::exception &e) {
        // Takes back an edit that failed before Post, so the row returns to its former values.
        if (ds->State() == platform::db::DataSetState::Edit)
            ds->Cancel();
        kit::showError(QStringLiteral("Ошибка при изменении эл-та списка"), e,
                       {QStringLiteral("\r"), QStringLiteral("\r")}, platform::ui::kErrorCaption);
    }
    UpdateActions();
}

void TfmFakult::acDelExecute()
{
    ClientDataSet *ds = faculties();
    if (!ds || !ds->Active() || ds->IsEmpty() || !acDel->isEnabled())
        return;
    const QString code = ds->FieldByName(QStringLiteral("F_KOD")).AsString();
    // The search in PATIENT goes by the faculty's code, not by its ID.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("FAKULT"), code);
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        platform::ui::information(
            QStringLiteral("Данный элемент списка используется в других таблицах.\r\rУдаление невозможно."));
        return;
    }
    const QString name = ds->FieldByName(QStringLiteral("F_NAME")).AsString();
    if (platform::ui::askYesNo(QStringLiteral("Вы действительно хотите удалить \"") + name + QStringLiteral("\" ?"))
        != platform::ui::MessageButton::Yes)
        return;
    // The faculty as the list read it: one another desk changed since stays.
    const auto read = [ds](const char *field) { return ds->FieldByName(QString::fromLatin1(field)).OldValue(); };
    const ReferenceRoutines::RowAsRead asRead{{QStringLiteral("KOD"), read("F_KOD")},
                                              {QStringLiteral("NAME"), read("F_NAME")},
                                              {QStringLiteral("VUZ"), read("F_VUZ")},
                                              {QStringLiteral("UCH"), read("F_UCH")}};
    if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).DeleteListItem(QStringLiteral("FAKULT"), QStringLiteral("ID"),
                                                    ds->FieldByName(QStringLiteral("F_ID")).AsInteger(), asRead)))
        return;
    // The local row goes only after the database has accepted the delete; the merge keeps it from
    // staying in the change log.
    ds->Delete();
    ds->MergeChangeLog();
    ShowInstitution();
    UpdateActions();
}

void TfmFakult::acFilterExecute()
{
    ClientDataSet *ds = faculties();
    if (!ds || !acFilter->isEnabled())
        return;
    const auto row = PickInstitution(this);
    if (!row)
        return;
    // A cancelled picker, or a code that is not a whole number, leaves the present filter as it
    // is.
    if (const auto code = wholeNumber(row->code))
        setFilter(*code);
}

void TfmFakult::acFilterOnOffExecute(bool on)
{
    ClientDataSet *ds = faculties();
    if (!ds || ds->Filter().isEmpty())
        return;
    // Only the switch changes; the expression is kept, so the same institution can be filtered
    // again without picking it anew.
    ds->SetFiltered(on);
    acFilterOnOff->setToolTip(on ? QStringLiteral("Отключить фильтр") : QStringLiteral("Включить фильтр"));
    ShowInstitution();
    UpdateActions();
}

void TfmFakult::acFindExecute()
{
    ClientDataSet *ds = faculties();
    const auto find = registry().Link(links::FindInBook);
    if (!ds || !find || !acFind->isEnabled())
        return;
    find(this, *ds, QStringLiteral("F_NAME"), m_searchText);
}

void TfmFakult::acImportExecute()
{
    ClientDataSet *ds = faculties();
    const auto import = registry().Link(links::ImportBookRows);
    if (!ds || !import || !acImport->isEnabled())
        return;
    // Set before UpdateActions, which then disables the list's commands, so none of them can touch
    // the dataset while rows are being imported.
    m_importing = true;
    UpdateActions();
    // PrepareGrid below hooks the handler again.
    hookScroll(false);
    try {
        auto &c = Datamod->SQLConnection1;
        StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDFak"));
        import(this, *ds, QStringLiteral("FAKULT"), [&](ClientDataSet &row) {
            // Run once for each row, so every imported faculty gets an ID of its own.
            gen->ExecProc();
            // The institution and district columns: a whole number, else none.
            const auto number = [&row](const char *column) {
                // "3" is stored as 3; "3a" or an empty cell is stored as null and does not stop
                // the import.
                const auto value = wholeNumber(row.FieldByName(QString::fromLatin1(column)).AsString());
                return value ? QVariant(*value) : QVariant();
            };
            c.execute(QStringLiteral("INSERT INTO FAKULT (ID, KOD, NAME, VUZ, UCH) VALUES (?, ?, ?, ?, ?)"),
                      {gen->ParamByName(QStringLiteral("ID")).AsInteger(),
                       row.FieldByName(QStringLiteral("F_KOD")).AsString(),
                       row.FieldByName(QStringLiteral("F_NAME")).AsString().left(30), number("F_VUZ"),
                       number("F_UCH")});
        });
    } catch (const std::exception &e) {
        platform::ui::error(kit::messageText(e));
    }
    // Reached after an error too. The flag must be cleared before the last UpdateActions, or the
    // commands would stay disabled.
    m_importing = false;
    // The rows were inserted straight into the table, so the list has to be read again to show
    // them.
    PrepareGrid();
    if (ds->Active())
        ds->First();
    ShowInstitution();
    UpdateActions();
}

// The choice is not handed over as a value: accepting leaves cdsFak on the chosen row.
void TfmFakult::acSelectExecute()
{
    ClientDataSet *ds = faculties();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    accept();
}

// Enables the commands according to the dataset's state. Nothing calls it automatically here, so
// each method that changes the rows, the filter or m_importing has to call it.
void TfmFakult::UpdateActions()
{
    ClientDataSet *ds = faculties();
    const bool hasRows = ds && ds->Active() && !ds->IsEmpty();
    const bool filterSet = ds && !ds->Filter().isEmpty();
    for (QAction *a : {acAdd, acEdit, acDel, acFind, acFilter, acFilterOnOff, acImport, acSelect})
        a->setEnabled(!m_importing);
    if (m_importing)
        return;
    acAdd->setEnabled(ds && ds->Active());
    acDel->setEnabled(hasRows);
    acEdit->setEnabled(hasRows);
    acFind->setEnabled(hasRows);
    acSelect->setEnabled(hasRows);
    // Stays available when an active filter leaves no rows, so the user can pick another
    // institution.
    acFilter->setEnabled(hasRows || (ds && ds->Filtered()));
    // Depends on the expression and not on whether it is switched on; a filter that is off could
    // otherwise not be turned on again.
    acFilterOnOff->setEnabled(filterSet);
    acImport->setEnabled(ds && ds->Active() && registry().HasLink(QStringLiteral("ImportBookRows")));
}

// Takes Enter before QDialog does, so it selects the faculty instead of pressing a default button.
// Opened from the menu, the window leaves Enter to QDialog.
void TfmFakult::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!OpenedFromMenu) {
            acSelectExecute();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// An editMode of 1 opens the window for keeping the list, without the select command. True is
// returned only for an editMode of 0 with an accepted choice. An empty vuzCode, or one that is not
// a whole number, shows the list unfiltered.
bool ShowFaculties(QWidget *parent, int editMode, const QString &vuzCode)
{
    TfmFakult fm(parent);
    fm.VuzFilter = vuzCode;
    // The data must be open before exec, because the first show applies the filter to it.
    fm.PrepareGrid();
    fm.OpenedFromMenu = editMode == 1;
    return fm.exec() == QDialog::Accepted && editMode == 0;
}
