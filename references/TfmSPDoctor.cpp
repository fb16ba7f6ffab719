/*
 * Shows the doctors of the shared cdsDoctor dataset, either as an editor of the list or, with
 * EditMode 0, as a picker of one or several. Each filter box asks for a code through the generic
 * reference browser, and both codes are joined into one filter on the dataset. Adding and editing
 * run through the doctor card: its fields are posted to the dataset, ReferenceRoutines writes them
 * to the database, and the change log is merged afterwards. EditMode has to be set before the
 * first show, which reads it once. A picker adapter at the end offers the same window to other
 * modules through the registry.
 */
#include "references/TfmSPDoctor.h"
#include "core/routines/ReferenceRoutines.h"

#include "references/TReferencesFM.h"
#include "references/TfmEditDoctor.h"

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "platform/db/dataset/StoredProc.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace {

// The generic browser as a filter picker; the picked F_KOD, or nothing.
std::optional<QString> pickCode(QWidget *parent, const QString &table, const QString &generator,
                                const QString &dataSource, const QString &caption, const QString &addCaption,
                                const QString &renameCaption)
{
    // The browser lives only for this call, so the code is read from its dataset before returning.
    TReferencesFM fm(parent);
    fm.RightsKind = 2;
    fm.ShowCode = true;
    fm.TableName = table;
    fm.GeneratorProc = Datamod->storedProc(generator);
    fm.UsageTableName = QStringLiteral("DOCTORS");
    // The browser is told which DOCTORS column refers to the table being shown; any table other
    // than PROFESSION is treated as the departments.
    fm.UsageFieldName = table == QLatin1String("PROFESSION") ? QStringLiteral("KOD_PROFESSION")
                                                              : QStringLiteral("KOD_DEPARTMENT");
    fm.setWindowTitle(caption);
    fm.AddCaption = addCaption;
    fm.RenameCaption = renameCaption;
    fm.SetDataSource(Datamod->dataSource(dataSource));
    fm.PrepareGrid();
    fm.EditMode = 0;
    ReferencesFM = &fm;
    // Accepting an empty list has no row to take a code from, so it counts as no pick.
    if (fm.exec() != QDialog::Accepted || !fm.DataSet() || fm.DataSet()->IsEmpty())
        return std::nullopt;
    return fm.DataSet()->FieldByName(QStringLiteral("F_KOD")).AsString();
}

} // namespace

TfmSPDoctor::TfmSPDoctor(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSPDoctor"));
    setWindowTitle(QStringLiteral("Врачи"));
    cdsDoctor = Datamod->dataSet(QStringLiteral("cdsDoctor"));
    // Adding the action to the window as well as to the toolbar lets its key work wherever the
    // focus is inside the window.
    const auto action = [this](const char *name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    // Ctrl+A adds a doctor here; selecting every row is left to btSelectAll.
    acAdd = action("acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEdit = action("acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_R));
    acDel = action("acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acSelect = action("acSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_S));
    acExit = action("acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbDoctors = new QToolBar(this);
    tbDoctors->addAction(acAdd);
    tbDoctors->addAction(acEdit);
    tbDoctors->addAction(acDel);
    sepSelect = tbDoctors->addSeparator();
    tbDoctors->addAction(acSelect);
    tbDoctors->addSeparator();
    tbDoctors->addAction(acExit);
    btSelectAll = new QPushButton(QStringLiteral("Выделить все"), this);
    btSelectAll->setObjectName(QStringLiteral("btSelectAll"));
    tbDoctors->addWidget(btSelectAll);
    tbDoctors->addWidget(new QLabel(QStringLiteral("  Фильтр:"), this));
    cbSpeciality = new QCheckBox(QStringLiteral("по специальности"), this);
    cbSpeciality->setObjectName(QStringLiteral("cbSpeciality"));
    cbDepartment = new QCheckBox(QStringLiteral("по отделению"), this);
    cbDepartment->setObjectName(QStringLiteral("cbDepartment"));
    tbDoctors->addWidget(cbSpeciality);
    tbDoctors->addWidget(cbDepartment);
    layout->addWidget(tbDoctors);

    grDoctors = new ui::DataGrid(this);
    grDoctors->setObjectName(QStringLiteral("grDoctors"));
    grDoctors->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grDoctors->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be marked, which SelectedBookmarks and AllRowsSelected rely on.
    grDoctors->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grDoctors->setDataSet(cdsDoctor);
    grDoctors->gridModel()->setColumns({{QStringLiteral("F_KOD"), QStringLiteral("Код")},
                                        {QStringLiteral("F_KODLG"), QStringLiteral("Код Л")},
                                        {QStringLiteral("F_DIST"), QStringLiteral("Участок")},
                                        {QStringLiteral("F_DIST2"), QStringLiteral("Участ.2")},
                                        {QStringLiteral("F_LAST_NAME"), QStringLiteral("Фамилия")},
                                        {QStringLiteral("F_FIRST_NAME"), QStringLiteral("Имя")},
                                        {QStringLiteral("F_MIDDLE_NAME"), QStringLiteral("Отчество")},
                                        {QStringLiteral("F_NAME_PROFESSION"), QStringLiteral("Специальность")},
                                        {QStringLiteral("F_NAME_DEPARTMENT"), QStringLiteral("Отделение (каб.)")},
                                        {QStringLiteral("F_OKATO"), QStringLiteral("OKATO")}});
    grDoctors->horizontalHeader()->setSortIndicatorShown(true);
    // Sections count from 0, so 4 is F_LAST_NAME; a column put in before it would shift the mark.
    grDoctors->horizontalHeader()->setSortIndicator(4, Qt::AscendingOrder);
    layout->addWidget(grDoctors, 1);
    resize(900, 560);

    connect(acAdd, &QAction::triggered, this, &TfmSPDoctor::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TfmSPDoctor::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TfmSPDoctor::acDelExecute);
    connect(acSelect, &QAction::triggered, this, &TfmSPDoctor::acSelectExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    connect(btSelectAll, &QPushButton::clicked, this, &TfmSPDoctor::SelectAll);
    // clicked comes only from the user. The handlers untick the box themselves after a cancelled
    // pick, and with toggled that would call them again.
    connect(cbSpeciality, &QCheckBox::clicked, this, &TfmSPDoctor::SpecialityFilterClick);
    connect(cbDepartment, &QCheckBox::clicked, this, &TfmSPDoctor::DepartmentFilterClick);
    connect(grDoctors, &QAbstractItemView::doubleClicked, this, [this] {
        if (EditMode == 0)
            acSelectExecute();
    });
    // Keeps the buttons in step with the rows when the dataset changes by some other way than this
    // window's own handlers.
    connect(cdsDoctor, &ClientDataSet::dataSetChanged, this, &TfmSPDoctor::UpdateActions);
}

TfmSPDoctor::~TfmSPDoctor()
{
    // Other users of cdsDoctor see every doctor again.
    if (cdsDoctor) {
        cdsDoctor->SetFiltered(false);
        cdsDoctor->SetFilter(QString());
    }
}

// Codes go in without quotes, as numbers. Speciality 12 with department 3 gives "F_KOD_DEPARTMENT
// = 3 and F_KOD_PROFESSION = 12"; one code alone gives its own half, and none gives an empty text,
// which ApplyFilter takes as no filter.
QString TfmSPDoctor::FilterText(const QString &specialityCode, const QString &departmentCode)
{
    const QString speciality = QStringLiteral("F_KOD_PROFESSION = ") + specialityCode;
    const QString department = QStringLiteral("F_KOD_DEPARTMENT = ") + departmentCode;
    if (!specialityCode.isEmpty() && !departmentCode.isEmpty())
        return department + QStringLiteral(" and ") + speciality;
    if (!specialityCode.isEmpty())
        return speciality;
    if (!departmentCode.isEmpty())
        return department;
    return QString();
}

void TfmSPDoctor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sets the list up. A picker shown again keeps its filter codes and its
    // place in the list.
    if (m_activated)
        return;
    m_activated = true;
    FormActivate();
}

void TfmSPDoctor::FormActivate()
{
    acSelect->setVisible(EditMode == 0);
    sepSelect->setVisible(EditMode == 0);
    SpecialityCode.clear();
    DepartmentCode.clear();
    // An unfiltered dataset is closed and opened again, without an index, so the list starts from
    // fresh rows. One that is already filtered is left open as it stands.
    if (!cdsDoctor->Filtered()) {
        cdsDoctor->Close();
        cdsDoctor->SetIndexName(QString());
        cdsDoctor->Open();
    }
    cdsDoctor->First();
    UpdateActions();
    if (!cdsDoctor->IsEmpty())
        grDoctors->setFocus();
}

void TfmSPDoctor::UpdateActions()
{
    const bool rows = cdsDoctor->Active() && !cdsDoctor->IsEmpty();
    // The right governs changes only: a user without it can still pick a doctor, so acSelect
    // depends on the rows alone.
    const bool right = CurrentUser.REF_DOCT_SPEC_EDIT;
    acAdd->setEnabled(right);
    acEdit->setEnabled(right && rows);
    acDel->setEnabled(right && rows);
    acSelect->setEnabled(rows);
}

void TfmSPDoctor::SpecialityFilterClick()
{
    // A cancelled pick unticks the box, and the second test then clears the code, just as when the
    // user unticks it. The box and the code thus agree before ApplyFilter runs.
    if (cbSpeciality->isChecked()) {
        const auto code = pickCode(this, QStringLiteral("PROFESSION"), QStringLiteral("spIDProfession"),
                                   QStringLiteral("dsProfession"), QStringLiteral("Выбор специальности для фильтра"),
                                   QStringLiteral("Новая специальность"),
                                   QStringLiteral("Изменение названия специальности"));
        if (code)
            SpecialityCode = *code;
        else
            cbSpeciality->setChecked(false);
    }
    if (!cbSpeciality->isChecked())
        SpecialityCode.clear();
    ApplyFilter();
}

void TfmSPDoctor::DepartmentFilterClick()
{
    // Works as the speciality box does and leaves SpecialityCode alone, so the two filters can be
    // set and dropped independently.
    if (cbDepartment->isChecked()) {
        const auto code = pickCode(this, QStringLiteral("DEPARTMENT"), QStringLiteral("spIDDepart"),
                                   QStringLiteral("dsDepart"), QStringLiteral("Выбор отделения в фильтр"),
                                   QStringLiteral("Новое отделение"), QStringLiteral("Изменение названия отделения"));
        if (code)
            DepartmentCode = *code;
        else
            cbDepartment->setChecked(false);
    }
    if (!cbDepartment->isChecked())
        DepartmentCode.clear();
    ApplyFilter();
}

void TfmSPDoctor::ApplyFilter()
{
    const QString text = FilterText(SpecialityCode, DepartmentCode);
    cdsDoctor->SetFilter(text);
    // With both codes empty the filter is switched off, and the whole list comes back.
    cdsDoctor->SetFiltered(!text.isEmpty());
    UpdateActions();
    if (!cdsDoctor->IsEmpty())
        grDoctors->setFocus();
}

void TfmSPDoctor::SelectAll()
{
    grDoctors->selectAll();
    // The doctor field of the form-039 dialog held in fmF39, while there
    // is one.
    const auto reportField = registry().Link(links::ReportDoctorsField);
    // The link may be unregistered, and it may also return no field; in both cases only the rows
    // are selected.
    if (QLineEdit *field = reportField ? reportField() : nullptr)
        field->setText(QStringLiteral("Список"));
}

QVector<platform::db::Bookmark> TfmSPDoctor::SelectedBookmarks() const
{
    QVector<platform::db::Bookmark> marks;
    if (!cdsDoctor->Active() || !grDoctors->selectionModel())
        return marks;
    QVector<int> rows;
    // The selection model gives rows in no promised order, so they are sorted to bring the
    // bookmarks into the list's order.
    for (const QModelIndex &index : grDoctors->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // A clone shares the rows and their order: moving it leaves the list's
    // cursor, and with it the selection, where they are.
    ClientDataSet rows_(nullptr);
    rows_.CloneCursor(*cdsDoctor);
    for (int row : std::as_const(rows)) {
        // Grid rows count from 0 and record numbers from 1: row 0 is record 1.
        rows_.SetRecNo(row + 1);
        marks.append(rows_.GetBookmark());
    }
    return marks;
}

bool TfmSPDoctor::AllRowsSelected() const
{
    // Without the test for an empty list, 0 selected of 0 rows would count as all.
    if (!cdsDoctor->Active() || cdsDoctor->IsEmpty() || !grDoctors->selectionModel())
        return false;
    return grDoctors->selectionModel()->selectedRows().size() == cdsDoctor->RecordCount();
}

void TfmSPDoctor::acSelectExecute()
{
    // Double click and Enter call this directly, past the disabled button, so the state is checked
    // here too.
    if (acSelect->isEnabled())
        accept();
}

// Mode 0 adds a doctor, and otherwise the current one is edited. Returns true only when the
// database took the change; a cancelled card or a failed write gives false.
bool TfmSPDoctor::runCard(int editMode)
{
    TfmEditDoctor card(this);
    card.EditMode = editMode;
    int id = 0;
    if (editMode == 0) {
        // The identifier and the suggested code are drawn before the card opens. F_KOD from the
        // procedure is raised by one, so 41 is offered as 42, but what gets stored is the text in
        // the card at the end. The identifier is kept aside and set on the new row.
        try {
            StoredProc *gen = Datamod->storedProc(QStringLiteral("spIDDoctor"));
            gen->ExecProc();
            id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
            card.edKod->setText(QString::number(gen->ParamByName(QStringLiteral("F_KOD")).AsInteger() + 1));
        } catch (const std::exception &) {
            ui::error(QStringLiteral("Ошибка при генерации кода доктора из БД"));
            return false;
        }
    }
    // The dataset is touched only after this point, so a cancelled card leaves nothing to revert.
    if (card.exec() != QDialog::Accepted)
        return false;
    if (editMode == 0) {
        cdsDoctor->Append();
        cdsDoctor->FieldByName(QStringLiteral("F_ID")).SetValue(id);
    } else {
        cdsDoctor->Edit();
    }
    // Takes the card as an argument because a refused edit is copied again from a second one. The
    // dataset must be in insert or edit state when it is called, and the Post at its end closes
    // that state.
    const auto copy = [this](const TfmEditDoctor &from) {
        const auto set = [this](const char *field, const QString &text) {
            cdsDoctor->FieldByName(QString::fromLatin1(field)).SetAsString(text.trimmed());
        };
        // A blank field is stored as NULL, not 0; " 12 " becomes 12.
        const auto setNumber = [this](const char *field, const QString &text) {
            const QString t = text.trimmed();
            cdsDoctor->FieldByName(QString::fromLatin1(field)).SetValue(t.isEmpty() ? QVariant() : QVariant(t.toInt()));
        };
        setNumber("F_KOD", from.edKod->text());
        setNumber("F_KOD_PROFESSION", from.edProfession->text());
        setNumber("F_KOD_DEPARTMENT", from.edDepartment->text());
        setNumber("F_KOD_DOLG", from.edDolg->text());
        set("F_KODLG", from.edKodLg->text());
        set("F_DIST", from.edDistrict->text());
        set("F_DIST2", from.edDistrict2->text());
        set("F_FIRST_NAME", from.edFirstName->text());
        set("F_LAST_NAME", from.edLastName->text());
        set("F_MIDDLE_NAME", from.edMiddleName->text());
        set("F_KODFR", from.edKodFr->text());
        set("F_SNILS", from.edSnils->text());
        set("F_OKATO", from.edOkato->text());
        set("F_NAME_PROFESSION", from.lbProfession->text());
        set("F_NAME_DEPARTMENT", from.lbDepartment->text());
        cdsDoctor->Post();
    };
    copy(card);
    ReferenceRoutines doctors(*Datamod);
    if (editMode == 0) {
        // The routine takes no arguments: it works from the row just posted, so copy has to come
        // first.
        const bool written = routines::ShowWriteError(doctors.InsertDoctor());
        // The list keeps its local copy even when the write failed.
        cdsDoctor->MergeChangeLog();
        return written;
    }
    // The change is compared with the row as the list read it (the posted
    // row's OldValue until it is merged). A refused one (another desk
    // changed or deleted the doctor) is said and the card comes back with
    // what was typed; cancelling it reads the doctor again, so the change
    // made once more is compared with what is stored now.
    while (!routines::ShowWriteError(doctors.UpdateDoctor())) {
        // A second card is opened over the row that still holds the posted values, since the first
        // has already closed.
        TfmEditDoctor again(this);
        again.EditMode = 1;
        if (again.exec() != QDialog::Accepted) {
            // The refused values are dropped first, so the refresh starts from a row with no
            // pending change.
            cdsDoctor->RevertRecord();
            try {
                if (!cdsDoctor->RefreshRecord(QStringLiteral("F_ID")))
                    cdsDoctor->Refresh();  // gone: the list without him
            } catch (const std::exception &e) {
                platform::ui::kit::showError(QString(), e);
            }
            return false;
        }
        // The Post in copy ended the edit state, so it is entered again before the new values go
        // in; the loop then tries the write once more.
        cdsDoctor->Edit();
        copy(again);
    }
    // Merged only after the write has succeeded, because merging drops the old values that each
    // further try compares with.
    cdsDoctor->MergeChangeLog();
    return true;
}

void TfmSPDoctor::acAddExecute()
{
    if (!acAdd->isEnabled())
        return;
    runCard(0);
    // The first doctor in an empty list makes editing and deleting possible.
    UpdateActions();
}

void TfmSPDoctor::acEditExecute()
{
    if (!acEdit->isEnabled())
        return;
    runCard(1);
}

void TfmSPDoctor::acDelExecute()
{
    if (!acDel->isEnabled())
        return;
    const auto f = [this](const char *name) { return cdsDoctor->FieldByName(QString::fromLatin1(name)).AsString(); };
    const QString fio = QStringList{f("F_LAST_NAME"), f("F_FIRST_NAME"), f("F_MIDDLE_NAME")}.join(QLatin1Char(' '));
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить доктора\r\"") + fio + QStringLiteral("\" ?")))
        return;
    const int id = cdsDoctor->FieldByName(QStringLiteral("F_ID")).AsInteger();
    // A doctor's visits are looked up by F_ID, not by the code the list shows. Any visit found
    // stops the deletion.
    const ReferenceRoutines::Usage found =
        ReferenceRoutines(*Datamod).IsReferenceElementUsed(QStringLiteral("VISITS"), QStringLiteral("DOCTOR"), id);
    if (!found.error.isEmpty())
        platform::ui::error(found.error);
    if (found) {
        ui::information(QStringLiteral("Выбранный врач найден в посещениях.\r\rУдаление невозможно."));
        return;
    }
    // The database goes first: when it refuses, the row stays in the list.
    if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).DeleteDoctor(id)))
        return;
    cdsDoctor->Delete();
    // The row is gone from the database already, so the local deletion must not stay in the log as
    // a pending change.
    cdsDoctor->MergeChangeLog();
    UpdateActions();
}

void TfmSPDoctor::keyPressEvent(QKeyEvent *event)
{
    // Enter is taken in both modes and does nothing in the editor. Passed on to QDialog, it would
    // press the default button, and a push button in a dialog such as btSelectAll can become that.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (EditMode == 0)
            acSelectExecute();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// The list as a picker of several doctors for a caller that keeps it.
class DoctorsPicker : public links::DoctorsSelection
{
public:
    // EditMode is set right after construction, ahead of the first show that reads it. The owner
    // is the window's parent and may delete it before the picker goes; QPointer then turns null,
    // and the methods answer with false or an empty list.
    explicit DoctorsPicker(QWidget *owner) : m_window(new TfmSPDoctor(owner)) { m_window->EditMode = 0; }
    // Deletes the window when the owner has not done so; deleting a null pointer does nothing.
    ~DoctorsPicker() override { delete m_window.data(); }
    // The window stays alive after it closes, so its selection can still be read, and Show can be
    // called again.
    bool Show() override { return m_window && m_window->exec() == QDialog::Accepted; }
    QVector<platform::db::Bookmark> Bookmarks() const override
    {
        return m_window ? m_window->SelectedBookmarks() : QVector<platform::db::Bookmark>();
    }
    bool AllRowsSelected() const override { return m_window && m_window->AllRowsSelected(); }

private:
    QPointer<TfmSPDoctor> m_window;
};

} // namespace

void RegisterDoctorsMultiPicker(Registry &registry)
{
    registry.SetLink(links::DoctorsMultiPicker, [](QWidget *owner) -> std::unique_ptr<links::DoctorsSelection> {
        // Tested at each call and not at registration, because the window's constructor takes its
        // dataset from Datamod. The caller gets null then and has to check for it; otherwise it
        // owns the picker.
        if (!Datamod)
            return nullptr;
        return std::make_unique<DoctorsPicker>(owner);
    });
}
