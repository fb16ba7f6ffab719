/*
 * A grid over one dataset with an entry panel below it, configured throughout by a
 * TariffWindowKind; the classes at the end only choose the kind. Adding or changing puts the
 * dataset into a pending state and opens the panel, and saving posts the row while cancelling
 * drops it. m_panel records which of the two is under way, and UpdateActions() derives the state
 * of the buttons and the grid from it, from the user's right and from m_armed. A DBF load takes
 * two commands: the import command arms it and shows the parameters, then the file command runs
 * LoadFile(), which reloads the dataset and disarms.
 */
#include "references/TfmTarif.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/TProfessionFM.h"
#include "references/TariffRoutines.h"
#include "references/TfmMedUsl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

const QString kSaveError = QStringLiteral("Ошибка при сохранении записи:");
const kit::ErrorBox kSaveBox{{QString(), QStringLiteral("  ")}, QString()};

void plainMessage(const QString &text)
{
    ui::messages().show({kit::applicationTitle(), text});
}

} // namespace

// Replaces the grid's own reaction to header clicks with one that ignores fields outside the list.
// The list is captured by value, so the caller's copy need not outlive the call.
void SortOnlyBy(ui::DataGrid *grid, const QStringList &fields)
{
    QHeaderView *header = grid->horizontalHeader();
    // Drops whatever connections the grid already has to this signal. Without it a click would
    // also reach the old handler, and unlisted columns could still sort.
    QObject::disconnect(header, &QHeaderView::sectionClicked, grid, nullptr);
    QObject::connect(header, &QHeaderView::sectionClicked, grid, [grid, header, fields](int section) {
        ui::DataSetGridModel *model = grid->gridModel();
        if (!model || !fields.contains(model->fieldAt(section)))
            return;
        // A repeated click flips the order and another column starts ascending: PRICE ascending
        // becomes descending on the next click, then ascending again on the third.
        const bool same = model->sortField() == model->fieldAt(section);
        const Qt::SortOrder order =
            same && model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        try {
            // The sort comes before the indicator: if it throws, the arrow stays at the column
            // that is really sorted.
            model->sort(section, order);
            header->setSortIndicatorShown(true);
            header->setSortIndicator(section, order);
        } catch (const std::exception &e) {
            ui::error(kit::messageText(e));
        }
    });
}

// The kind is moved into m_kind, so the body must read m_kind and not the emptied parameter.
TariffWindow::TariffWindow(TariffWindowKind kind, QWidget *parent) : platform::ui::kit::Window(parent), m_kind(std::move(kind))
{
    setObjectName(m_kind.objectName);
    setWindowTitle(m_kind.caption);
    m_ds = Datamod ? Datamod->dataSet(m_kind.dataSet) : nullptr;

    acAdd = ui::addWindowAction(this, "acAdd", QStringLiteral("Добавить"), QKeySequence(Qt::CTRL | Qt::Key_A));
    acEdit = ui::addWindowAction(this, "acEdit", QStringLiteral("Изменить"), QKeySequence(Qt::CTRL | Qt::Key_E));
    acDel = ui::addWindowAction(this, "acDel", QStringLiteral("Удалить"), QKeySequence(Qt::CTRL | Qt::Key_D));
    acExit = ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    acAdd->setCheckable(true);
    acEdit->setCheckable(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->addAction(acAdd);
    tbMain->addAction(acEdit);
    tbMain->addAction(acDel);
    // For a kind without a load the import actions, dtStart, edLpu and m_paramsAction stay null,
    // which is why the other methods test them before use.
    if (m_kind.load != TariffWindowKind::Load::None) {
        acImport = ui::addWindowAction(this, "acImport", QStringLiteral("Импорт тарифов"));
        acExcel = ui::addWindowAction(this, "acExcel", QStringLiteral("Загрузка из DBF"));
        tbMain->addSeparator();
        tbMain->addAction(acImport);
        tbMain->addAction(acExcel);
        connect(acImport, &QAction::triggered, this, &TariffWindow::acImportExecute);
        connect(acExcel, &QAction::triggered, this, &TariffWindow::acExcelExecute);
    }
    tbMain->addSeparator();
    tbMain->addAction(acExit);
    if (m_kind.load != TariffWindowKind::Load::None) {
        pnParams = new QWidget(tbMain);
        pnParams->setObjectName(QStringLiteral("pnParams"));
        auto *params = new QHBoxLayout(pnParams);
        params->setContentsMargins(8, 0, 0, 0);
        params->addWidget(new QLabel(QStringLiteral("Начиная С"), pnParams));
        dtStart = new ui::NullableDateEdit(pnParams);
        dtStart->setObjectName(QStringLiteral("dtStart"));
        params->addWidget(dtStart);
        params->addWidget(new QLabel(QStringLiteral("ЛПУ"), pnParams));
        edLpu = new QLineEdit(pnParams);
        edLpu->setObjectName(QStringLiteral("edLpu"));
        edLpu->setMaximumWidth(80);
        params->addWidget(edLpu);
        // A widget in a QToolBar is shown and hidden through the action that addWidget() returns,
        // not through the widget itself, so the action is kept for showParams().
        m_paramsAction = tbMain->addWidget(pnParams);
        m_paramsAction->setVisible(false);
    }
    layout->addWidget(tbMain);

    grid = new ui::DataGrid(this);
    grid->setObjectName(QStringLiteral("dbgTarif"));
    layout->addWidget(grid, 1);
    pbLoad = new QProgressBar(this);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setTextVisible(false);
    pbLoad->hide();
    layout->addWidget(pbLoad);
    // Must run before the next line and before the connections below, since it creates pnEdit,
    // btSave and btCancel.
    buildPanel();
    layout->addWidget(pnEdit);
    resize(820, 540);

    if (m_ds) {
        grid->setDataSet(m_ds);
        grid->gridModel()->setColumns(m_kind.columns);
        SortOnlyBy(grid, m_kind.sortable);
        grid->horizontalHeader()->setSortIndicatorShown(true);
        connect(m_ds, &ClientDataSet::dataSetChanged, this, &TariffWindow::UpdateActions);
        connect(m_ds, &ClientDataSet::stateChanged, this, &TariffWindow::UpdateActions);
    }
    connect(acAdd, &QAction::triggered, this, &TariffWindow::acAddExecute);
    connect(acEdit, &QAction::triggered, this, &TariffWindow::acEditExecute);
    connect(acDel, &QAction::triggered, this, &TariffWindow::acDelExecute);
    connect(acExit, &QAction::triggered, this, [this] {
        // The rates window calls done() directly, which drops an open panel and closes in one
        // step; reject() would only cancel the panel. In the other windows this action is disabled
        // while the panel is open.
        if (acExit->isEnabled())
            m_kind.ratesWindow ? done(QDialog::Rejected) : reject();
    });
    connect(btSave, &QPushButton::clicked, this, &TariffWindow::acSaveExecute);
    connect(btCancel, &QPushButton::clicked, this, &TariffWindow::acCancelExecute);
    // Enter on a row and a double click both accept the dialog, leaving that row current in
    // DataSet() for the caller.
    kit::onEnter(grid, [this] {
        if (m_panel != PanelState::Hidden)
            return false;
        accept();
        return true;
    });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_panel == PanelState::Hidden)
            accept();
    });
    UpdateActions();
}

TariffWindow::~TariffWindow() = default;

// Creates one edit per field of the kind and files it in m_edits under the field name, which is
// how the rest of the class finds it. The Enter order and the pickers are attached afterwards
// because they look edits up there.
void TariffWindow::buildPanel()
{
    pnEdit = new QWidget(this);
    pnEdit->setObjectName(QStringLiteral("pnEdit"));
    auto *panel = new QVBoxLayout(pnEdit);
    auto *form = new QFormLayout;
    panel->addLayout(form);
    for (const TariffWindowKind::Field &f : m_kind.fields) {
        // Fields listed as unbound get an edit without a dataset link; a text edit of that sort is
        // also disabled, as nothing typed there would be stored.
        const bool bound = m_ds && !m_kind.unbound.contains(f.field);
        QWidget *edit = nullptr;
        if (f.date) {
            auto *date = new ui::NullableDateEdit(pnEdit);
            if (bound)
                ui::FieldBinding::bind(date, m_ds, f.field);
            connect(date, &ui::NullableDateEdit::valueChanged, this, &TariffWindow::UpdateActions);
            edit = date;
        } else {
            auto *line = new QLineEdit(pnEdit);
            if (f.maxLength > 0)
                line->setMaxLength(f.maxLength);
            if (bound)
                ui::FieldBinding::bind(line, m_ds, f.field);
            else
                line->setEnabled(false);
            // Each keystroke re-evaluates the required fields, so "Сохранить" becomes available as
            // soon as the last of them is filled.
            connect(line, &QLineEdit::textChanged, this, &TariffWindow::UpdateActions);
            edit = line;
        }
        edit->setObjectName(QStringLiteral("ed") + f.field);
        form->addRow(f.caption, edit);
        m_edits.insert(f.field, edit);
    }
    auto *buttons = new QHBoxLayout;
    btSave = new QPushButton(QStringLiteral("Сохранить"), pnEdit);
    btSave->setObjectName(QStringLiteral("btSave"));
    // Push buttons in a QDialog are auto-default and would answer Enter, which here has to move
    // from field to field.
    btSave->setAutoDefault(false);
    btCancel = new QPushButton(QStringLiteral("Отменить"), pnEdit);
    kit::markWindowCancel(btCancel);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    panel->addLayout(buttons);
    pnEdit->hide();

    auto *order = new kit::EnterOrder(this);
    order->setActive([this] { return m_panel != PanelState::Hidden; });
    // Each pair leads from one field to the next, and an empty target means the save button. A
    // pair whose source has no edit in this kind is skipped.
    for (const auto &[from, to] : m_kind.enterSteps) {
        QWidget *source = m_edits.value(from);
        if (!source)
            continue;
        // The rates window may step to the button regardless, since its required fields are
        // checked with a message on saving and not by disabling the button.
        if (to.isEmpty())
            order->step(source, kit::when([this] { return btSave->isEnabled() || m_kind.ratesWindow; }, btSave));
        else
            order->step(source, m_edits.value(to));
    }

    QLineEdit *price = LineEdit(QStringLiteral("PRICE"));
    if (m_kind.specialities) {
        auto *spec = new kit::CodedField(LineEdit(QStringLiteral("SPEC")));
        spec->Pick = [this] { SpecialityPick(); };
        spec->Check = [this] { return SpecialityCheck(); };
        spec->Next = [price] { return price; };
        auto *mkb = new kit::CodedField(LineEdit(QStringLiteral("MKB1")));
        mkb->Pick = [this] { SpecialityPick(); };
        mkb->CheckOnEnter = false;
        mkb->Next = [price] { return price; };
        // A missing speciality leads back to "Спец.".
        mkb->Check = [this] {
            // The check reports success even when the speciality is missing, so leaving this field
            // is not refused. The jump to SPEC is queued with a zero timer so that it runs after
            // the current focus change and is not overridden by it.
            if (!SpecialityCheck())
                QTimer::singleShot(0, this, [this] { Edit(QStringLiteral("SPEC"))->setFocus(); });
            return true;
        };
        // F3 in these three fields opens the same speciality picker and, like it, ends in PRICE.
        for (const char *field : {"WID", "VIDPA", "VMP_GR"})
            kit::onKey(Edit(QString::fromLatin1(field)), Qt::Key_F3, [this] {
                SpecialityPick();
                return true;
            });
    }
    if (m_kind.services) {
        auto *code = new kit::CodedField(LineEdit(QStringLiteral("COD_USL")));
        code->Pick = [this] { ServicePick(); };
        code->CheckOnLeave = false;
        code->Check = [this] { return ServiceCheck(); };
        code->Next = [this] { return Edit(QStringLiteral("DAT")); };
    }
    // Esc in the panel is the window's: Cancel (reject below).
    for (QWidget *edit : m_edits)
        kit::onKey(edit, Qt::Key_Escape, [this] {
            if (m_panel == PanelState::Hidden)
                return false;
            acCancelExecute();
            return true;
        });
}

// Null both for a field without an edit and for a date field, because the cast fails on a
// NullableDateEdit.
QLineEdit *TariffWindow::LineEdit(const QString &field) const
{
    return qobject_cast<QLineEdit *>(m_edits.value(field));
}

bool TariffWindow::mayEdit() const
{
    return CurrentUser.REF_REGISTER_EDIT;
}

// Text of spaces alone counts as blank. So does a field without an edit, which means that naming
// such a field in saveNeeds keeps the save button disabled for good.
bool TariffWindow::fieldBlank(const QString &field) const
{
    QWidget *edit = m_edits.value(field);
    if (auto *date = qobject_cast<ui::NullableDateEdit *>(edit))
        return date->isNull();
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        return line->text().trimmed().isEmpty();
    return true;
}

// Safe to call at any moment after construction, as it only reads state and sets widgets. Call it
// after each change of m_panel or m_armed, which emit no signal of their own.
void TariffWindow::UpdateActions()
{
    const bool r = mayEdit();
    const bool hidden = m_panel == PanelState::Hidden;
    const bool rows = m_ds && m_ds->Active() && !m_ds->IsEmpty();
    const bool open = m_ds && m_ds->Active();
    // The rates window keeps its commands available while the panel is open; a command then drops
    // the pending row before starting its own work.
    if (m_kind.ratesWindow) {
        acAdd->setEnabled(r && open);
        acEdit->setEnabled(r && rows);
        acDel->setEnabled(r && rows);
        acExit->setEnabled(true);
        btSave->setEnabled(r);
    } else {
        // The command that opened the panel stays enabled so that a second press can close it,
        // while the other one is blocked.
        acAdd->setEnabled(r && open && (hidden || m_panel == PanelState::Adding));
        acEdit->setEnabled(r && rows && (hidden || m_panel == PanelState::Changing));
        acDel->setEnabled(r && rows && hidden);
        acExit->setEnabled(hidden);
        bool filled = true;
        for (const QString &f : m_kind.saveNeeds)
            filled = filled && !fieldBlank(f);
        btSave->setEnabled(r && !hidden && filled);
    }
    if (acImport)
        acImport->setEnabled(r && hidden);
    if (acExcel)
        acExcel->setEnabled(r && m_armed);
    // The check marks follow m_panel and not the click, which has already toggled the action.
    // setChecked() does not emit triggered(), so the commands are not started again from here.
    acAdd->setChecked(m_panel == PanelState::Adding);
    acEdit->setChecked(m_panel == PanelState::Changing);
    // A disabled grid keeps the user from moving to another row while one is being entered.
    grid->setEnabled(hidden);
}

void TariffWindow::showEvent(QShowEvent *event)
{
    platform::ui::kit::Window::showEvent(event);
    if (m_activated)
        return;
    // Set before activate(), which can show message boxes, so that a further show event does not
    // start it again.
    m_activated = true;
    activate();
}

// The order matters: the dataset is opened before it is sorted, and the default clinic is put in
// edLpu before it is used to fill rows. A failure to open is reported and the remaining steps
// still run.
void TariffWindow::activate()
{
    if (!m_ds)
        return;
    try {
        // The dataset belongs to the data module and may already be open from another use.
        if (!m_ds->Active())
            m_ds->Open();
        if (!m_kind.sortedField.isEmpty()) {
            const int column = grid->gridModel()->modelColumn(m_kind.sortedField);
            grid->gridModel()->sort(column, m_kind.sortedOrder);
            grid->horizontalHeader()->setSortIndicator(column, m_kind.sortedOrder);
        }
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e));
    }
    grid->restoreLayout(Datamod->StatIni(), m_kind.layoutSection);
    if (dtStart) {
        dtStart->setValue(TariffRoutines::DefaultStartDate());
        edLpu->setText(TariffRoutines::DefaultClinicText());
    }
    // Rows without a clinic take the parameter panel's; rows of other
    // clinics stay as they are.
    if (m_kind.clinicFill && mayEdit() && m_ds->Active() && TariffRoutines::IsWholeNumber(edLpu->text())) {
        try {
            // toInt() is reached only after the whole-number test, so an empty or non-numeric
            // clinic fills no rows instead of writing 0.
            TariffRoutines::FillMissingClinic(*m_ds, edLpu->text().trimmed().toInt());
        } catch (const std::exception &e) {
            kit::showError(kSaveError, e, kSaveBox.separators);
        }
    }
    UpdateActions();
    grid->setFocus();
}

// m_panel is set first because UpdateActions() reads it.
void TariffWindow::showPanel(PanelState state)
{
    m_panel = state;
    pnEdit->show();
    UpdateActions();
}

// UpdateActions() has to run before the focus call: it enables the grid again, and a disabled
// widget cannot take the focus.
void TariffWindow::hidePanel()
{
    m_panel = PanelState::Hidden;
    pnEdit->hide();
    UpdateActions();
    if (grid->isEnabled())
        grid->setFocus();
}

void TariffWindow::releasePanel()
{
    // Cancel() is called only for a row in Edit or Insert; after a successful post the dataset is
    // back in Browse and just the panel has to go.
    if (m_ds && m_ds->Active() && m_ds->State() != DataSetState::Browse)
        m_ds->Cancel();
    hidePanel();
}

// The row must already be in Edit or Insert, so callers use Append() or Edit() first.
void TariffWindow::setField(const QString &field, const QVariant &value)
{
    m_ds->FieldByName(field).SetValue(value);
}

void TariffWindow::acAddExecute()
{
    // A second press closes the panel and drops the new row, as "Отменить".
    if (m_panel == PanelState::Adding) {
        releasePanel();
        return;
    }
    if (!acAdd->isEnabled() || !m_ds)
        return;
    // Reached only in the rates window, when changing turns into adding; the unfinished change is
    // dropped. Elsewhere the action is disabled at this point.
    if (m_panel != PanelState::Hidden)
        releasePanel();
    try {
        // The key is fetched before Append(), so a failing procedure leaves no half-made row.
        // Without a key procedure the variant stays invalid and ID is not touched.
        QVariant id;
        if (!m_kind.keyProcedure.isEmpty())
            id = Datamod->SQLConnection1.scalar(QStringLiteral("SELECT F_ID FROM ") + m_kind.keyProcedure);
        m_ds->Append();
        if (id.isValid())
            setField(QStringLiteral("ID"), id);
        if (!m_kind.todayOnAdd.isEmpty())
            setField(m_kind.todayOnAdd, QDate::currentDate());
        if (!m_kind.zeroOnAdd.isEmpty())
            setField(m_kind.zeroOnAdd, 0);
    } catch (const std::exception &e) {
        // A default that cannot be set drops the appended row too. UpdateActions() then clears the
        // check mark the click has put on the action, since m_panel is still Hidden.
        kit::dropPendingRow(*m_ds);
        kit::showError(QString(), e, kSaveBox.separators);
        UpdateActions();
        return;
    }
    showPanel(PanelState::Adding);
    Edit(m_kind.firstField)->setFocus();
}

void TariffWindow::acEditExecute()
{
    if (m_panel == PanelState::Changing) {
        releasePanel();
        return;
    }
    if (!acEdit->isEnabled() || !m_ds)
        return;
    if (m_panel != PanelState::Hidden)
        releasePanel();
    try {
        m_ds->Edit();
        // Older rows may hold NULL in the field that new rows start with 0, so it is brought to
        // the same value before the panel opens.
        if (!m_kind.zeroOnAdd.isEmpty() && m_ds->FieldByName(m_kind.zeroOnAdd).IsNull())
            setField(m_kind.zeroOnAdd, 0);
    } catch (const std::exception &e) {
        kit::dropPendingRow(*m_ds);
        kit::showError(QString(), e, kSaveBox.separators);
        return;
    }
    showPanel(PanelState::Changing);
    Edit(m_kind.firstField)->setFocus();
}

void TariffWindow::acSaveExecute()
{
    if (!btSave->isEnabled() || !m_ds || m_panel == PanelState::Hidden)
        return;
    // Here the button depends on the user's right alone, so the required fields are tested now.
    // With both blank only the code is reported, and the department comes up at the next attempt.
    if (m_kind.ratesWindow) {
        if (fieldBlank(QStringLiteral("VIDSP"))) {
            plainMessage(QStringLiteral("Не задан код"));
            Edit(QStringLiteral("VIDSP"))->setFocus();
            return;
        }
        if (fieldBlank(QStringLiteral("OTD"))) {
            plainMessage(QStringLiteral("Не задано отделение"));
            Edit(QStringLiteral("OTD"))->setFocus();
            return;
        }
    }
    // A date still being typed has not reached the row yet. If it cannot be taken, the save stops
    // and the panel stays open for correction.
    if (auto *date = qobject_cast<ui::NullableDateEdit *>(QApplication::focusWidget()); date && date->isTyping())
        if (!date->commitText())
            return;
    const bool ok = kit::applyGuarded(
        *m_ds, kSaveError,
        [this] {
            // The row may have returned to Browse by now; the fields below and Post() need it in
            // Edit.
            if (m_ds->State() == DataSetState::Browse)
                m_ds->Edit();
            // Only NULL is replaced, here with 0 and below with an empty string; an entered value
            // is kept.
            if (m_kind.vidpaZero && m_ds->FieldByName(QStringLiteral("VIDPA")).IsNull())
                setField(QStringLiteral("VIDPA"), 0);
            if (m_kind.okatoEmpty && m_ds->FieldByName(QStringLiteral("OKATO_MP")).IsNull())
                setField(QStringLiteral("OKATO_MP"), QString());
            m_ds->Post();
        },
        kSaveBox);
    // After a failure the row is dropped: nothing is left for the panel.
    Q_UNUSED(ok);
    hidePanel();
}

void TariffWindow::acCancelExecute()
{
    releasePanel();
}

void TariffWindow::acDelExecute()
{
    if (!acDel->isEnabled() || !m_ds)
        return;
    // Asked before anything is released, so declining leaves an open panel and its pending row as
    // they were.
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить запись?"), ui::kConfirmCaption,
                     ui::MessageButton::Yes))
        return;
    if (m_panel != PanelState::Hidden)
        releasePanel();
    kit::applyGuarded(*m_ds, QStringLiteral("Ошибка при удалении записи:"), [this] { m_ds->Delete(); }, kSaveBox);
    UpdateActions();
}

bool TariffWindow::ParamsShown() const
{
    return m_paramsAction && m_paramsAction->isVisible();
}

void TariffWindow::showParams(bool on)
{
    if (m_paramsAction)
        m_paramsAction->setVisible(on);
}

// Loads nothing yet: it arms the file command and shows the start date and clinic so that they can
// be checked first.
void TariffWindow::acImportExecute()
{
    if (!acImport || !acImport->isEnabled())
        return;
    m_armed = true;
    showParams(true);
    UpdateActions();
    plainMessage(QStringLiteral("Проверьте дату, с которой брать тарифы, и код ЛПУ, \rа затем нажмите кнопку "
                                "\"Загрузить\""));
    dtStart->setFocus();
}

void TariffWindow::acExcelExecute()
{
    if (!acExcel || !acExcel->isEnabled())
        return;
    const auto path = ui::openFile(acExcel->text(), ProgramFolder(), QStringLiteral("Файлы *.DBF|*.dbf"));
    // Cancelling the file choice leaves the load armed, and the command can be repeated without a
    // new import step.
    if (!path)
        return;
    LoadFile(*path);
}

// Closing and reopening makes the grid read what the load wrote to the table. The load is disarmed
// even if reopening fails or the routine refused the file, so each further attempt begins with the
// import command.
void TariffWindow::finishLoad()
{
    pbLoad->hide();
    try {
        m_ds->Close();
        m_ds->Open();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e), kit::applicationTitle());
    }
    m_armed = false;
    showParams(false);
    UpdateActions();
}

void TariffWindow::LoadFile(const QString &path)
{
    // Tested again because the method is public and can be called without the toolbar command.
    if (!m_ds || !m_armed)
        return;
    platform::dbf::DbfTable table;
    try {
        table.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + kit::messageText(e), ui::kErrorCaption);
        // The load stays armed here, so another file can be chosen at once.
        return;
    }
    // The parameters are read once, before the load starts processing events. An empty date edit
    // gives an invalid QDate.
    const QDate start = dtStart->value().toDate();
    const QString clinic = edLpu->text();
    TariffRoutines routines(*Datamod);
    routines.ReportRow = [](const QString &text) { plainMessage(text); };
    routines.RecordDone = [this] {
        pbLoad->setValue(pbLoad->value() + 1);
        // Lets the progress bar repaint during the load while clicks and keys are held back, so no
        // command can start in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The services and dispanserisation ask whether to replace the table.
    const auto asked = [&](const QStringList &names) -> std::optional<bool> {
        // The question is skipped when the file name or clinic code does not fit. The result
        // always holds a value, which the dereferences below rely on.
        if (!TariffRoutines::IsFileOf(path, names) || !TariffRoutines::IsWholeNumber(clinic))
            return false; // the routine answers for the file and the code
        const auto answer = ui::askYesNo(QStringLiteral("Заменить справочник?\n\nПри ответе \"Нет\" тарифы данного "
                                                        "ЛПУ будут добавлены"),
                                         ui::kConfirmCaption, ui::MessageButton::No);
        return answer == ui::MessageButton::Yes;
    };
    // A QProgressBar with the range 0 to 0 shows an endless busy animation, so an empty file gets
    // 0 to 1; 250 records give 0 to 250.
    pbLoad->setRange(0, std::max(1, table.recordCount()));
    pbLoad->setValue(0);
    pbLoad->show();
    // Pending edits of the rows would meet a table they no longer match.
    kit::dropPendingRow(*m_ds);
    TariffLoadResult result;
    {
        // The inner block ends the wait cursor before the outcome is reported.
        kit::WaitCursor busy;
        switch (m_kind.load) {
        case TariffWindowKind::Load::Care:
            result = routines.LoadCareTariffs(table, path, start, clinic);
            break;
        case TariffWindowKind::Load::Standards:
            result = routines.LoadStandardTariffs(table, path, start, clinic);
            break;
        // The braces are required: a switch may not jump past the initialised replace into a later
        // case.
        case TariffWindowKind::Load::Services: {
            const bool replace = *asked({QStringLiteral("PRSKCENA.DBF"), QStringLiteral("PRSKONK.DBF")});
            result = routines.LoadServiceTariffs(table, path, ServiceTariffTable(m_kind.serviceTable), start, clinic,
                                                 replace);
            break;
        }
        case TariffWindowKind::Load::Dispanserisation: {
            const bool replace = *asked({QStringLiteral("TAR_DD.DBF")});
            result = routines.LoadDispanserisationTariffs(table, path, start, clinic, replace);
            break;
        }
        case TariffWindowKind::Load::None:
            break;
        }
    }
    table.close();
    // Runs before the messages, so the grid behind them already shows the table as the load left
    // it.
    finishLoad();
    switch (result.outcome) {
    case TariffLoadResult::BadClinic:
        ui::error(QStringLiteral("Код ЛПУ должен быть целым числом"));
        break;
    case TariffLoadResult::ClinicExists:
        plainMessage(QStringLiteral("В справочнике уже есть тарифы с таким кодом ЛПУ\rДобавление невозможно!"));
        break;
    case TariffLoadResult::Failed:
        ui::error(result.error, kit::applicationTitle());
        break;
    // Remaining outcomes need no message; the refreshed grid is the answer.
    default:
        break;
    }
}

void TariffWindow::SpecialityPick()
{
    // Picking has its own right, IZVE_EDIT, apart from the one that allows editing tariffs.
    if (!CurrentUser.IZVE_EDIT || m_panel == PanelState::Hidden)
        return;
    {
        TProfessionFM fm(this);
        fm.ApplyStandardSettings(0);
        if (fm.exec() == QDialog::Accepted && fm.DataSet() && !fm.DataSet()->IsEmpty()) {
            try {
                if (m_ds->State() == DataSetState::Browse)
                    m_ds->Edit();
                // The code goes into the dataset field and not the edit, hence the switch to Edit
                // just above when the row is in Browse.
                setField(QStringLiteral("SPEC"), fm.DataSet()->FieldByName(QStringLiteral("F_KOD")).Value());
                Edit(QStringLiteral("SPEC"))->setToolTip(fm.DataSet()->FieldByName(QStringLiteral("F_NAME")).AsString());
            } catch (const std::exception &e) {
                ui::error(kit::messageText(e));
            }
        }
    }
    // Focus goes to PRICE whether or not something was picked. The block above has ended by then,
    // so the picker is already destroyed.
    kit::EnterOrder::moveTo(Edit(QStringLiteral("PRICE")));
}

// An empty code is valid. Locate() also moves the professions dataset to the match, which is where
// the name for the tooltip is read.
bool TariffWindow::SpecialityCheck()
{
    QLineEdit *spec = LineEdit(QStringLiteral("SPEC"));
    const QString code = spec->text().trimmed();
    if (code.isEmpty())
        return true;
    ClientDataSet *professions = Datamod->dataSet(QStringLiteral("cdsProfession"));
    bool found = false;
    try {
        if (!professions->Active())
            professions->Open();
        found = professions->Locate(QStringLiteral("F_KOD"), code);
    } catch (const std::exception &) {
        // A directory that cannot be opened or searched counts as a missing code and gives the
        // same message.
        found = false;
    }
    if (found) {
        spec->setToolTip(professions->FieldByName(QStringLiteral("F_NAME")).AsString());
        return true;
    }
    ui::error(QStringLiteral("Код специальности отсутствует в справочнике специальностей"));
    spec->setToolTip(QString());
    return false;
}

void TariffWindow::ServicePick()
{
    if (m_panel == PanelState::Hidden)
        return;
    TfmMedUsl fm(this);
    if (fm.exec() != QDialog::Accepted)
        return;
    QLineEdit *code = LineEdit(QStringLiteral("COD_USL"));
    // Unlike the speciality, the code is written to the edit; the text change also refreshes the
    // save button.
    code->setText(fm.Picked.code);
    code->setToolTip(fm.Picked.name);
    kit::EnterOrder::moveTo(Edit(QStringLiteral("DAT")));
}

// Works as SpecialityCheck() does, but against KOD_ALT of the services; an empty code passes and a
// failed search counts as not found.
bool TariffWindow::ServiceCheck()
{
    QLineEdit *code = LineEdit(QStringLiteral("COD_USL"));
    const QString text = code->text().trimmed();
    if (text.isEmpty())
        return true;
    ClientDataSet *services = Datamod->dataSet(QStringLiteral("cdsInd"));
    bool found = false;
    try {
        if (!services->Active())
            services->Open();
        found = services->Locate(QStringLiteral("KOD_ALT"), text);
    } catch (const std::exception &) {
        found = false;
    }
    if (!found) {
        ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
        return false;
    }
    code->setToolTip(services->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
    return true;
}

void TariffWindow::reject()
{
    // Esc with the panel open cancels it; the window stays.
    if (m_panel != PanelState::Hidden) {
        acCancelExecute();
        return;
    }
    // Ends in the virtual done(), where the layout is saved.
    QDialog::reject();
}

void TariffWindow::done(int result)
{
    if (m_panel != PanelState::Hidden) {
        // Returning without the base call keeps the window open while a row is being entered; the
        // rates window drops that row and closes.
        if (!m_kind.ratesWindow)
            return;
        releasePanel();
    }
    // A dataset is present only if the data module was, so this test also covers the use of
    // Datamod.
    if (m_ds)
        grid->saveLayout(Datamod->StatIni(), m_kind.layoutSection);
    platform::ui::kit::Window::done(result);
}

void TariffWindow::closeEvent(QCloseEvent *event)
{
    if (m_panel != PanelState::Hidden && !m_kind.ratesWindow) {
        // Closing from the title bar is refused while a row is being entered, so it has to be
        // saved or cancelled first.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

TfmTarif::TfmTarif(QWidget *parent) : TariffWindow(CareTariffKind(), parent) {}

// TariffServicesMode is read once, here; changing it later does not affect a window already
// created.
TfmTarifusl::TfmTarifusl(QWidget *parent) : TariffWindow(ServiceTariffKind(TariffServicesMode), parent) {}

TfmTarifDD::TfmTarifDD(QWidget *parent) : TariffWindow(DispanserisationTariffKind(), parent) {}

TfmTarifst::TfmTarifst(QWidget *parent) : TariffWindow(StandardTariffKind(), parent) {}

TfmKsgspr::TfmKsgspr(QWidget *parent) : TariffWindow(KsgRateKind(), parent) {}
